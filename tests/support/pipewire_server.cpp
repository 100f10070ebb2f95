// SPDX-License-Identifier: MIT
#include "support/pipewire_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/event_loop.h"
#include "support/server_process.h"

namespace {

constexpr int StartTimeoutMs = 10'000;
constexpr int StopTimeoutMs = 5'000;
constexpr int LinkTimeoutMs = 10'000;

// Only what the tests use: the native protocol, client nodes and links, a
// driver to run linked nodes, a test tone as the microphone and a silent
// sink. No real-time, no bus, no devices, no session manager; the adapters
// set up their own ports, which the session manager would otherwise do.
constexpr char Configuration[] = R"(
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    log.level = 1
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    audiotestsrc = audiotestsrc/libspa-audiotestsrc
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = audiotestsrc node.name = fakemic media.class = Audio/Source
               adapter.auto-port-config = { mode = dsp } } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = fakespeaker media.class = Audio/Sink
               audio.position = [ FL FR ] adapter.auto-port-config = { mode = dsp monitor = true } } }
]
)";

QString canonicalProgram(const QString &name)
{
    return QFileInfo(QStandardPaths::findExecutable(name)).canonicalFilePath();
}

} // namespace

// m_runtime is declared before both variables in the class, so it is built first and its path
// already exists here; reordering those members would hand the variables an unset folder.
PipeWireServer::PipeWireServer()
    : m_runtimeDirVariable("XDG_RUNTIME_DIR", m_runtime.path().toUtf8())
    , m_pipeWireRuntimeDirVariable("PIPEWIRE_RUNTIME_DIR", m_runtime.path().toUtf8())
{
    ensureCoreApplication();
    // The environment is read after the two runtime variables above are constructed. HOME is moved
    // into the private folder, and the bus address and PIPEWIRE_REMOTE are dropped, so the server
    // looks nowhere outside this folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
}

PipeWireServer::~PipeWireServer()
{
    // Stopping here means no server outlives its object, even when a test returns early.
    stop();
}

bool PipeWireServer::start()
{
    // Each program is checked before anything is written or started, and the first one missing is
    // named. For example, without pw-link the error is "no pw-link program".
    for (const char *program : {"pipewire", "pw-link", "pw-record", "gst-launch-1.0"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_errors = QStringLiteral("no %1 program").arg(QLatin1String(program));
            return false;
        }
    }
    // The configuration is rewritten on every start, and WriteOnly truncates any earlier copy. A
    // failed open or write reports the same message as an invalid folder.
    const QString configuration = m_runtime.filePath(QStringLiteral("kivimo-test-pipewire.conf"));
    QFile file(configuration);
    if (!m_runtime.isValid() || !file.open(QIODevice::WriteOnly) || file.write(Configuration) < 0) {
        m_errors = QStringLiteral("no runtime folder");
        return false;
    }
    file.close();
    // With PIPEWIRE_REMOTE unset, clients of this process and its children use the default socket
    // name. That name matches core.name pipewire-0 in Configuration.
    qunsetenv("PIPEWIRE_REMOTE");
    // The path passed is the socket the server creates from core.name, inside the private runtime
    // folder.
    return startListening(m_server, QStringLiteral("pipewire"), {QStringLiteral("-c"), configuration},
                          m_runtime.filePath(QStringLiteral("pipewire-0")), m_errors);
}

// The socket and its lock file are removed, so a later start() in the same folder finds no
// leftovers from this run.
void PipeWireServer::stop()
{
    endProcess(m_server);
    QFile::remove(m_runtime.filePath(QStringLiteral("pipewire-0")));
    QFile::remove(m_runtime.filePath(QStringLiteral("pipewire-0.lock")));
}

PipeWireClient::PipeWireClient(const QString &program, const QStringList &arguments)
{
    // Only stderr is forwarded to the test output; stdout is never read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTest(m_process);
    // The result of waitForStarted is ignored, so callers check isRunning(), as viewCamera does
    // before linking.
    m_process.start(program, arguments);
    m_process.waitForStarted(StartTimeoutMs);
}

PipeWireClient::~PipeWireClient()
{
    stop();
}

void PipeWireClient::stop()
{
    endProcess(m_process);
}

std::unique_ptr<PipeWireClient> PipeWireClient::camera()
{
    // The node is named CameraName, which is where viewCamera expects to find the port
    // "fakecam:out_0".
    return std::make_unique<PipeWireClient>(
        QStringLiteral("gst-launch-1.0"),
        QStringList{QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
                    QStringLiteral("!"), QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
                    QStringLiteral("stream-properties=p,media.class=Video/Source,node.name=%1")
                        .arg(QLatin1String(PipeWireServer::CameraName))});
}

std::unique_ptr<PipeWireClient> PipeWireClient::viewer(const QString &name, const QString &clientProperties,
                                                       const QString &streamProperties, const QString &program)
{
    // For example, viewer("v", "application.name=x", "media.role=Camera") runs: -q pipewiresrc
    // stream-properties=p,node.name=v,media.role=Camera client-properties=p,application.name=x !
    // fakesink.
    QString stream = QStringLiteral("stream-properties=p,node.name=") + name;
    if (!streamProperties.isEmpty())
        stream += QLatin1Char(',') + streamProperties;
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("pipewiresrc"), stream};
    if (!clientProperties.isEmpty())
        arguments << QStringLiteral("client-properties=p,") + clientProperties;
    arguments << QStringLiteral("!") << QStringLiteral("fakesink");
    return std::make_unique<PipeWireClient>(program, arguments);
}

std::unique_ptr<PipeWireClient> PipeWireClient::recorder(const QString &name, const QString &file)
{
    // dsp mode makes the recorder set up its own ports. No session manager exists to do that, and
    // linkPorts needs the ports to exist.
    return std::make_unique<PipeWireClient>(
        QStringLiteral("pw-record"),
        QStringList{QStringLiteral("-P"),
                    QStringLiteral("{ node.name = %1 adapter.auto-port-config = { mode = dsp } }").arg(name), file});
}

QString PipeWireClient::gstreamerExecutable()
{
    // The result is empty when the program is not on PATH; symlinks are resolved to the real file.
    return canonicalProgram(QStringLiteral("gst-launch-1.0"));
}

QString PipeWireClient::recorderExecutable()
{
    return canonicalProgram(QStringLiteral("pw-record"));
}

CameraViewing viewCamera(const QString &viewerName, const QString &clientProperties, const QString &streamProperties)
{
    CameraViewing viewing{PipeWireClient::camera(),
                          PipeWireClient::viewer(viewerName, clientProperties, streamProperties)};
    // Because of &&, no link is tried once the viewer has already exited. The camera's own state
    // is not checked.
    viewing.linked = viewing.viewer->isRunning()
        && linkPorts(QStringLiteral("%1:out_0").arg(QLatin1String(PipeWireServer::CameraName)),
                     viewerName + QStringLiteral(":in_0"));
    return viewing;
}

bool linkPorts(const QString &output, const QString &input)
{
    // pw-link is retried until it succeeds or the deadline passes. The deadline is only checked
    // before each attempt, and an attempt may wait up to StopTimeoutMs. So an attempt begun at 9.9
    // s can run until about 14.9 s.
    const QDeadlineTimer deadline(LinkTimeoutMs);
    while (!deadline.hasExpired()) {
        QProcess link;
        link.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        link.start(QStringLiteral("pw-link"), {output, input});
        // Only a normal exit with code 0 counts as linked. A crash, a nonzero code or a run that
        // does not finish in time leads to another attempt.
        if (link.waitForFinished(StopTimeoutMs) && link.exitStatus() == QProcess::NormalExit && link.exitCode() == 0)
            return true;
        // The ports come when the clients have set up their streams.
        waitUntil([] { return false; }, 50);
    }
    // Reached only when every attempt failed before LinkTimeoutMs ran out.
    return false;
}
