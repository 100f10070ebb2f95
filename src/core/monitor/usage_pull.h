// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>

#include <QObject>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "link/net_usage.h"

// The monitor's view of the network watch: start it, ask whether it is on,
// and pull the usage counted since the last pull. The monitor is made without
// one until network watching exists; then it pulls nothing.
class UsagePull : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Called once, by the monitor's start.
    virtual void start() = 0;
    virtual bool isOn() const = 0;
    // Asks for the counts; the answer arrives later and is judged with the
    // context and the away start of this moment, whatever happens meanwhile.
    virtual void pull(MacContext context, Date awaySince) = 0;
    // Waits at most timeout for the answers of pulls already made and hands
    // them on before it returns. The monitor's stop calls it: the other side
    // forgets its counts as it answers, so an answer dropped at quit is lost.
    virtual void waitForAnswers(std::chrono::milliseconds timeout) = 0;

signals:
    void stateChanged();
    // The answer to one pull, with the context and away start it was made
    // with: the records, or none when no usable answer came (also when there
    // was nobody to ask).
    void usageArrived(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince);
};
