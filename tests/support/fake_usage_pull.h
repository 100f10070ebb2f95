// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QList>

#include "core/monitor/usage_pull.h"

// A network watch that only remembers what the monitor asked of it.
class FakeUsagePull final : public UsagePull
{
    Q_OBJECT

public:
    struct Pull
    {
        MacContext context;
        Date awaySince;

        bool operator==(const Pull &) const = default;
    };

    void start() override { ++starts; }
    bool isOn() const override { return on; }
    void pull(MacContext context, Date awaySince) override { pulls << Pull{context, awaySince}; }
    void waitForAnswers(std::chrono::milliseconds timeout) override
    {
        waits << timeout;
        if (onWait)
            onWait();
    }

    // Answers the oldest pull not answered yet.
    void answer(const std::optional<QList<NetUsage>> &records)
    {
        const Pull pull = pulls.at(answered++);
        emit usageArrived(records, pull.context, pull.awaySince);
    }

    void setOn(bool value)
    {
        on = value;
        emit stateChanged();
    }

    bool on = false;
    int starts = 0;
    QList<Pull> pulls;
    QList<std::chrono::milliseconds> waits;
    qsizetype answered = 0;
    // What the other side does while the monitor waits.
    std::function<void()> onWait;
};
