// SPDX-License-Identifier: MIT
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

void ensureCoreApplication()
{
    // An application the test harness already made is used as it is.
    if (QCoreApplication::instance())
        return;
    // These are static because QCoreApplication keeps references to argc and argv for as long as
    // it lives, and the app itself lives until the process exits.
    static int argc = 1;
    static char name[] = "kivimo-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    ensureCoreApplication();
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the blocking wait below now and then, so the deadline is seen.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // WaitForMoreEvents blocks until some event arrives; the 5 ms tick makes sure one always
        // does.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void processPendingEvents()
{
    ensureCoreApplication();
    // Three passes also run what handlers of the first pass post, two levels deep.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

ProgramResult runToEnd(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // Standard error goes straight to the test's own output, while standard output is collected
    // for the result.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10'000))
        return {};
    // The wait's result is not used; the state is read again below, because the program may end
    // just at the deadline.
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        // A killed program reports -1 together with whatever it had written.
        return {-1, process.readAllStandardOutput()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}
