// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// The session's lock, unlock, sleep and wake, as signals on the event loop.
// Repeats are harmless: receivers ignore a lock while locked and the like.
// willSleep is delivered synchronously: when emit returns, every receiver has
// finished, so a backend may let the machine sleep only after that.
class SessionEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void locked();
    void unlocked();
    void willSleep();
    void didWake();
};
