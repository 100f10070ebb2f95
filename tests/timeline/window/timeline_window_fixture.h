// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "core/store/store_reader.h"
#include "support/sensor_monitor_fixture.h"
#include "timeline/window/timeline_window_model.h"

// A Timeline window over a real monitor, a real store file and a real
// reader of that file, in Helsinki on 10 March 2026 at 14:30.
class TimelineWindowFixture : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        makeMonitor(true);
        m_reader = std::make_unique<StoreReader>(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
        m_window = std::make_unique<TimelineWindowModel>(*m_monitor, m_store.get(), *m_reader, m_defaults, m_clock,
                                                         m_calendar);
    }

    void TearDown() override
    {
        m_window.reset();
        m_reader.reset();
    }

    // A finished mic or camera use of the app, named as given.
    void use(const char *bundleID, const char *name, Sensor sensor, Date start, Date end, const QString &reasons = {},
             MacContext context = MacContext::active)
    {
        m_store->appID(QString::fromUtf8(bundleID), QString::fromUtf8(name), start);
        pastUse(QString::fromUtf8(bundleID), sensor, start, end, reasons, context);
    }

    // Bytes of the app in the hour that begins at hour.
    void netUse(const char *bundleID, const char *name, Date hour, qint64 bytesIn, qint64 bytesOut)
    {
        const std::optional<qint64> app = m_store->appID(QString::fromUtf8(bundleID), QString::fromUtf8(name), hour);
        m_store->addNetUsage(*app, QStringLiteral("example.com"), hour, bytesIn, bytesOut);
    }

    // What the monitor does after recording anything.
    void raiseRevision() { m_monitor->forgetRuling(QStringLiteral("nobody"), Sensor::mic); }

    // Shows the window (or moves on after a change) and waits for its load.
    bool loaded()
    {
        m_window->setActive(true);
        return settled();
    }

    // Waits until every change made so far is on screen.
    bool settled()
    {
        return waitUntil([this] { return !m_window->loading() && !m_window->building(); });
    }

    // A day of three apps: Zoom on the mic and the camera (Busted), Music
    // on the mic, Slack on the network.
    void fillDay()
    {
        use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 9, 0), local(2026, 3, 10, 9, 40));
        use("us.zoom.xos", "Zoom", Sensor::camera, local(2026, 3, 10, 12, 10), local(2026, 3, 10, 12, 25),
            QStringLiteral("odd_hour"));
        use("/usr/bin/music", "Music", Sensor::mic, local(2026, 3, 10, 13, 5), local(2026, 3, 10, 13, 50));
        netUse("com.slack.Slack", "Slack", local(2026, 3, 10, 11, 0), 3'000'000, 40'000'000);
        use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 5, 9, 0), local(2026, 3, 5, 9, 40));
    }

    QStringList visibleNames() const
    {
        QStringList names;
        for (const TimelineRow &row : m_window->visibleRows())
            names.append(row.name);
        return names;
    }

    std::unique_ptr<StoreReader> m_reader;
    std::unique_ptr<TimelineWindowModel> m_window;
};
