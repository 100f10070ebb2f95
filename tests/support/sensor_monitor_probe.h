// SPDX-License-Identifier: MIT
#pragma once

#include "core/monitor/sensor_monitor.h"

// The one way into the monitor's inner state and steps, for tests and
// benchmarks: the monitor names this class its friend.
class SensorMonitorProbe
{
public:
    explicit SensorMonitorProbe(SensorMonitor &monitor)
        : m(monitor)
    {
    }

    // The inner state.
    Store *store() const { return m.m_store; }
    UsagePull *network() const { return m.m_network.get(); }
    const std::map<Sensor, Date> &hardwareOnSince() const { return m.m_hardwareOnSince; }
    const QSet<Use> &attributed() const { return m.m_attributed; }
    const QHash<Use, SensorMonitor::OpenUse> &open() const { return m.m_open; }
    const std::map<MacState, SensorMonitor::MacEntry> &macNow() const { return m.m_macNow; }
    Date awaySince() const { return m.m_awaySince; }
    std::optional<Date> countedDay() const { return m.m_countedDay; }
    LineStream *logProcess() const { return m.m_logProcess; }
    const QHash<UsageIngestion::AppHour, UsageIngestion::AwayUpload> &awayUploads() const
    {
        return m.m_usage.awayUploads();
    }

    // The steps the timers, the stream and the session drive.
    void readLogLine(const QByteArray &line) { m.readLogLine(line); }
    void tick(Date now) { m.tick(now); }
    void checkIdle(Date now) { m.checkIdle(now); }
    void timerTick() { m.timerTick(); }
    MacContext currentContext() const { return m.currentContext(); }
    void ingestUsage(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince, Date now)
    {
        m.ingestUsage(records, context, awaySince, now);
    }
    void handleLock() { m.handleLock(); }
    void handleUnlock() { m.handleUnlock(); }
    void handleSleep() { m.handleSleep(); }
    void handleWake() { m.handleWake(); }

private:
    SensorMonitor &m;
};
