// SPDX-License-Identifier: MIT
#include "support/test_daemon_process.h"

#include <QFile>

#include "support/event_loop.h"

// Asks with SIGTERM first; only if the daemon is still there after ten seconds is it killed, and
// the last wait reaps it either way.
TestDaemonProcess::~TestDaemonProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished();
    }
}

bool TestDaemonProcess::start(const QString &program, int timeoutMs)
{
    return start(program, {}, timeoutMs);
}

bool TestDaemonProcess::start(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The run folder decides where the daemon makes its socket, which is what start waits for
    // below.
    environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), m_run.path());
    environment.insert(QStringLiteral("KIVIMO_STATE_DIR"), stateDirectory());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, arguments);
    const QString socket = socketPath();
    waitUntil([&] { return QFile::exists(socket) || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    // Both are checked again because the wait also ends on timeout or exit, and a socket left by a
    // daemon that then died still fails.
    return QFile::exists(socket) && m_process.state() != QProcess::NotRunning;
}
