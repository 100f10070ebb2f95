// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <QList>
#include <QPointer>

#include "platform/usage_connection.h"

// A usage connection whose takes wait until the test answers them.
class FakeUsageConnection final : public UsageConnection
{
    Q_OBJECT

public:
    struct Take
    {
        Reply reply;
        ErrorHandler onError;
    };

    void takeUsage(Reply reply, ErrorHandler onError) override { takes << Take{std::move(reply), std::move(onError)}; }

    // What the other side does while the app waits; by default it stays
    // silent for the whole wait when a take is waiting.
    void waitForReplies(std::chrono::milliseconds timeout) override
    {
        waits << timeout;
        if (onWait)
            onWait();
        else if (!takes.isEmpty())
            std::this_thread::sleep_for(timeout);
    }

    // Breaks the connection: every waiting take gets its error.
    void invalidate()
    {
        const QList<Take> waiting = std::exchange(takes, {});
        for (const Take &take : waiting)
            take.onError();
        emit invalidated();
    }

    QList<Take> takes;
    QList<std::chrono::milliseconds> waits;
    std::function<void()> onWait;
};

// Hands out fake connections and remembers what it was asked for.
class FakeUsageConnector final : public UsageConnector
{
public:
    struct Attempt
    {
        QString serviceName;
        QString requirement;
    };

    std::unique_ptr<UsageConnection> connectToService(const QString &serviceName, const QString &requirement) override
    {
        attempts << Attempt{serviceName, requirement};
        if (!connects)
            return nullptr;
        auto connection = std::make_unique<FakeUsageConnection>();
        made << connection.get();
        return connection;
    }

    // The latest connection made, while it lives.
    FakeUsageConnection *last() const { return made.isEmpty() ? nullptr : made.last().data(); }

    bool connects = true;
    QList<Attempt> attempts;
    QList<QPointer<FakeUsageConnection>> made;
};
