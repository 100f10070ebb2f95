// SPDX-License-Identifier: MIT
#include "support/qt_test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void makeTestApplication()
{
    // A QCoreApplication that already exists is reused. Only the first call creates one, and it is
    // never deleted.
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to both for its whole life.
    static int argc = 1;
    static char name[] = "kivimo-tests";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles events for at most 20 ms, then sleeps 1 ms. The condition is checked
        // before the deadline, so one that already holds returns true even with a timeout of 0.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}
