// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QSignalSpy>

#include "core/store/store_reader.h"
#include "support/sensor_monitor_fixture.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/recording_panel_actions.h"

inline constexpr qint64 MB = 1'000'000;
inline const QString App = QStringLiteral("org.example.app");

// A real monitor over a real store, read by a real store reader.
class PanelFixture : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        makeMonitor(true);
        m_reader = std::make_unique<StoreReader>(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
    }

    // The mic-camera rows of the store, as the window builds them.
    QList<TimelineRow> sessionRows()
    {
        return buildSessionRows(m_store->sensorEvents(m_clock.time - 30 * 86400), SessionGapSeconds);
    }

    QList<TimelineRow> netRows()
    {
        const Date since = m_clock.time - 30 * 86400;
        return buildNetRows(m_store->netHoursSince(since), m_store->networkEvents(since), m_clock.time);
    }

    // Waits for the model's next load to be taken in.
    template<typename Model>
    static bool loadOf(Model &model)
    {
        QSignalSpy spy(&model, &Model::loaded);
        return spy.wait(5000);
    }

    std::unique_ptr<StoreReader> m_reader;
    RecordingPanelActions m_actions;
};
