// SPDX-License-Identifier: MIT
#include "support/pulse_server.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/event_loop.h"
#include "support/server_process.h"

namespace {

// How long Recorder waits for parecord to start.
constexpr int StartTimeoutMs = 10'000;

} // namespace

// m_runtime is declared before m_runtimeDirVariable, so the folder exists before XDG_RUNTIME_DIR
// is pointed at it for the object's life.
PulseServer::PulseServer()
    : m_runtimeDirVariable("XDG_RUNTIME_DIR", m_runtime.path().toUtf8())
{
    ensureCoreApplication();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Its cookie and state stay in our folder, never in the real home.
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    // Leaves the server with no session bus address in its environment.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(environment);
    // Standard error is kept apart because the server logs there (--log-target=stderr), and
    // startListening reads it as the error text.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
}

PulseServer::~PulseServer()
{
    stop();
}

bool PulseServer::start()
{
    // Fails before starting anything when the temporary folder could not be made or pulseaudio is
    // not on the PATH.
    if (!m_runtime.isValid() || QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        m_errors = QStringLiteral("no pulseaudio program");
        return false;
    }
    // Runs as root too (with a warning): a private runtime folder is all it needs.
    const QStringList arguments{
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("-n"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=fakespeaker"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-source source_name=%1").arg(QLatin1String(MicName)),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix auth-anonymous=1"),
    };
    // Success means the pulse/native socket appeared in the runtime folder within the start
    // timeout.
    return startListening(m_server, QStringLiteral("pulseaudio"), arguments,
                          m_runtime.filePath(QStringLiteral("pulse/native")), m_errors);
}

void PulseServer::stop()
{
    endProcess(m_server);
    // Removing the socket file makes a later start() wait for a fresh socket instead of finding
    // the old one at once.
    QFile::remove(m_runtime.filePath(QStringLiteral("pulse/native")));
}

Recorder::Recorder(const QString &device, const QString &extraProperties)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PULSE_PROP is set only when properties are given.
    if (!extraProperties.isEmpty())
        environment.insert(QStringLiteral("PULSE_PROP"), extraProperties);
    m_process.setProcessEnvironment(environment);
    // The client is killed if the test program dies.
    endWithTest(m_process);
    // What is recorded goes to /dev/null and is not kept.
    m_process.start(QStringLiteral("parecord"), {QStringLiteral("--device=") + device, QStringLiteral("/dev/null")});
    // Callers learn whether it came up from isRunning().
    m_process.waitForStarted(StartTimeoutMs);
}

Recorder::~Recorder()
{
    stop();
}

void Recorder::stop()
{
    endProcess(m_process);
}

QString Recorder::executable()
{
    // The canonical path resolves symlinks, so it matches the real file. It is empty when parecord
    // is not found.
    return QFileInfo(QStandardPaths::findExecutable(QStringLiteral("parecord"))).canonicalFilePath();
}
