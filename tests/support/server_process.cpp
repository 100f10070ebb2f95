// SPDX-License-Identifier: MIT
#include "support/server_process.h"

#include <sys/prctl.h>

#include <csignal>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr int StartTimeoutMs = 10'000;
constexpr int StopTimeoutMs = 5'000;

} // namespace

// Does nothing for a process that is not running. Otherwise it sends terminate, waits up to 5 s,
// then kills and waits up to 5 s more, so it returns within about 10 s.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}

void endWithTest(QProcess &process)
{
    // The modifier runs in the child between fork and exec. PR_SET_PDEATHSIG makes the kernel send
    // SIGKILL to the child when its parent dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool startListening(QProcess &server, const QString &program, const QStringList &arguments, const QString &socket,
                    QString &errors)
{
    endWithTest(server);
    server.start(program, arguments);
    if (!server.waitForStarted(StartTimeoutMs)) {
        errors = server.errorString();
        return false;
    }
    // A second 10 s allowance, counted after the process started, for the socket to appear. It is
    // polled every 20 ms.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!QFileInfo::exists(socket)) {
        // Gives up when time runs out or the server has already exited. The short waitForFinished
        // lets a dying server's last output arrive before standard error is read.
        if (deadline.hasExpired() || server.state() != QProcess::Running) {
            server.waitForFinished(100);
            errors = QString::fromLocal8Bit(server.readAllStandardError());
            endProcess(server);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char *name, const QByteArray &value)
    : m_name(name)
    , m_previous(qgetenv(name))
{
    qputenv(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // A null saved value means the variable was unset, so it is unset again.
    if (m_previous.isNull())
        qunsetenv(m_name);
    else
        qputenv(m_name, m_previous);
}
