// SPDX-License-Identifier: MIT
#pragma once

#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

// A real monitor and store (MonitorFixture) with what the popover and the
// away window need around them, and flagged uses written as the monitor
// writes them.
class MenuFixture : public MonitorFixture
{
protected:
    // A flagged mic or camera use begun while the Mac was away; open when
    // there is no end.
    qint64 flaggedUse(const QString &bundleID, const QString &name, Sensor sensor, Date start, std::optional<Date> end,
                      const QList<FlagReason> &reasons = {FlagReason::lockedOrIdle})
    {
        const std::optional<qint64> app = m_store->appID(bundleID, name, start);
        const std::optional<qint64> event = m_store->insertUseEvent(*app, sensor, start, MacContext::locked, reasons);
        if (end)
            m_store->closeEvent(*event, *end);
        return *event;
    }

    qint64 flaggedUpload(const QString &bundleID, const QString &name, Date start, qint64 bytes, const QString &host)
    {
        const std::optional<qint64> app = m_store->appID(bundleID, name, start);
        return *m_store->insertUploadEvent(*app, start, start + 3600, MacContext::locked, FlagReason::bigUpload, bytes,
                                           host);
    }

    // An app that is known but did nothing lately.
    void knownApp(const QString &bundleID, Date firstSeen) { m_store->appID(bundleID, bundleID, firstSeen); }

    // The Mac locks at `from` and unlocks at `to`, where the clock stays; at
    // the unlock the monitor reads its away list again.
    void lockAt(Date from)
    {
        m_clock.time = from;
        probe().handleLock();
    }
    void unlockAt(Date to)
    {
        m_clock.time = to;
        probe().handleUnlock();
    }

    RecordingWindowActions m_windows;
};
