// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "support/store_probe.h"
#include "core/monitor/usage_pull.h"
#include "platform/desktop/process_line_stream.h"
#include "platform/session_events.h"
#include "support/fake_audio_input.h"
#include "support/fake_camera_input.h"
#include "support/fake_clock.h"
#include "support/fake_idle_clock.h"
#include "support/fake_line_stream.h"
#include "support/event_loop.h"
#include "support/fake_notification_center.h"
#include "support/fake_user_groups.h"
#include "support/memory_bundle.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"
#include "support/sensor_monitor_probe.h"

// A monitor over doubles of the hardware, the idle time, the session, the
// group database, the attribution stream and the clock, with a real store in
// a temporary folder when the test wants one. Local time is Helsinki's, both
// for the monitor (its calendar) and for SQLite (the process zone).
class MonitorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        qputenv("TZ", "Europe/Helsinki");
        ::tzset();
        ASSERT_TRUE(m_dir.isValid());
        m_options.logProgram = m_dir.filePath(QStringLiteral("no-log-tool"));
        m_clock.time = local(2026, 3, 10, 14, 30);
    }

    void makeMonitor(bool withStore)
    {
        if (withStore && !m_store) {
            m_store = Store::open(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
            ASSERT_TRUE(m_store);
        }
        m_monitor = std::make_unique<SensorMonitor>(m_store.get(), std::move(m_network),
                                                    MonitorPlatform{m_defaults, m_clock, m_audio, m_camera, m_idle,
                                                                    m_session, m_center, m_bundles, m_workspace,
                                                                    m_groups, *m_streams, m_calendar},
                                                    m_options);
    }

    // The monitor's inner state and steps.
    SensorMonitorProbe probe() { return SensorMonitorProbe(*m_monitor); }

    // Drops the monitor and the store and starts over with an empty database
    // and empty defaults.
    void resetWorld()
    {
        m_monitor.reset();
        m_store.reset();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(m_dir.filePath(QStringLiteral("kivimo.sqlite") + QLatin1String(suffix)));
        m_defaults = MemoryDefaults{};
    }

    // Feeds one attribution message, as the stream would.
    void attribute(const QStringList &entries)
    {
        QJsonObject object;
        object.insert(
            QStringLiteral("eventMessage"),
            QStringLiteral("Active activity attributions changed to ")
                + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact)));
        probe().readLogLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    struct EventRow
    {
        qint64 id = 0;
        QString bundleID;
        QString kind;
        Date start = 0;
        std::optional<Date> end;
        QString context;
        qint64 flagged = 0;
        QString reasons; // null for SQL NULL
        qint64 reviewed = 0;
    };

    QList<EventRow> events()
    {
        QList<EventRow> rows;
        for (const QVariantList &s : StoreProbe::rows(
                 *m_store,
                 QStringLiteral("SELECT events.id, apps.bundle_id, kind, started_at, ended_at, context, flagged, "
                                "flag_reasons, reviewed FROM events JOIN apps ON apps.id = events.app_id "
                                "ORDER BY events.id"))) {
            EventRow r;
            r.id = s[0].toLongLong();
            r.bundleID = s[1].toString();
            r.kind = s[2].toString();
            r.start = s[3].toDouble();
            if (s[4].isValid())
                r.end = s[4].toDouble();
            r.context = s[5].toString();
            r.flagged = s[6].toLongLong();
            if (s[7].isValid())
                r.reasons = s[7].toString();
            r.reviewed = s[8].toLongLong();
            rows << r;
        }
        return rows;
    }

    QList<MacSpan> macStates()
    {
        QList<MacSpan> rows;
        for (const QVariantList &s : StoreProbe::rows(
                 *m_store, QStringLiteral("SELECT state, started_at, ended_at FROM mac_states ORDER BY rowid"))) {
            MacSpan span{parseRaw<MacState>(s[0].toString()).value_or(MacState::idle), s[1].toDouble(), std::nullopt};
            if (s[2].isValid())
                span.end = s[2].toDouble();
            rows << span;
        }
        return rows;
    }

    // A finished use of an earlier run, written through the monitor's own statements.
    qint64 pastUse(const QString &bundleID, Sensor sensor, Date start, Date end, const QString &reasons = {},
                   MacContext context = MacContext::active)
    {
        const std::optional<qint64> app = m_store->appID(bundleID, bundleID, start);
        const std::optional<qint64> event =
            m_store->insertUseEvent(*app, sensor, start, context, splitReasons(reasons));
        m_store->closeEvent(*event, end);
        return *event;
    }

    // Runs the event loop for a while.
    static void runEventsFor(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

    // A local date and time of the test's zone.
    static Date local(int year, int month, int day, int hour, int minute, double second = 0)
    {
        const QDateTime t(QDate(year, month, day), QTime(hour, minute));
        return static_cast<Date>(t.toSecsSinceEpoch()) + second;
    }

    QTemporaryDir m_dir;
    MemoryDefaults m_defaults;
    FakeClock m_clock;
    FakeAudioInput m_audio;
    FakeCameraInput m_camera;
    FakeIdleClock m_idle;
    SessionEvents m_session;
    FakeNotificationCenter m_center;
    MemoryBundle m_bundles;
    MemoryWorkspace m_workspace;
    FakeUserGroups m_groups;
    FakeLineStreams m_fakeStreams;
    ProcessLineStreams m_processStreams;
    // The fakes, unless the test runs real children.
    LineStreams *m_streams = &m_fakeStreams;
    Calendar m_calendar{QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US")};
    MonitorOptions m_options;
    std::unique_ptr<UsagePull> m_network;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<SensorMonitor> m_monitor;
};
