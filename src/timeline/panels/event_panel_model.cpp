// SPDX-License-Identifier: MIT
#include "timeline/panels/event_panel_model.h"

#include <optional>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store_reader.h"
#include "platform/clock.h"
#include "timeline/model/current_zone.h"
#include "timeline/panels/panel_actions.h"

namespace {

constexpr int MillisecondsPerSecond = 1000;

QString markerName(StampMarker marker)
{
    // Plain breaks out to the final return, which also covers any value outside the enum.
    switch (marker) {
    case StampMarker::first:
        return QStringLiteral("first");
    case StampMarker::live:
        return QStringLiteral("live");
    case StampMarker::plain:
        break;
    }
    return QStringLiteral("plain");
}

// What one load reads: the servers of the row's hour and the Mac's states.
struct EventLoad
{
    // Servers of the row's hour; left empty for a mic-camera row.
    QList<HostUsage> hosts;
    // The Mac's states from MacStatesLookbackSeconds before the row's start.
    QList<MacSpan> states;
};

} // namespace

EventPanelModel::EventPanelModel(SensorMonitor &monitor, StoreReader &reader, Clock &clock, Calendar calendar,
                                 PanelActions &actions, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_reader(reader)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_shownCalendar(withCurrentZone(m_calendar))
    , m_actions(actions)
    , m_loads(
          this, [this] { return loadKey(); }, [this](const QString &key) { load(key); })
    , m_stamps({"label", "time", "note", "marker", "last"})
    , m_facts({"label", "value"})
    , m_hostLines({"name", "amount"})
{
    connect(&m_timer, &QTimer::timeout, this, &EventPanelModel::refresh);
    // A new store revision reloads only while the panel is shown; a hidden panel catches up when
    // setShown schedules a load.
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, [this] {
        if (m_shown)
            m_loads.schedule();
    });
}

void EventPanelModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Hiding stops the ticks but keeps the content, rows and loaded data as they are.
    if (!m_shown) {
        m_timer.stop();
        return;
    }
    if (hasRow())
        m_timer.start(refreshInterval());
    // Showing redraws from what is held right away, then asks for fresh servers and states.
    refresh();
    m_loads.schedule();
}

void EventPanelModel::setRow(const TimelineRow &row)
{
    if (row == m_row)
        return;
    // A different row drops the old row's servers and states so they never show under it; an
    // update of the same row keeps them until the reload answers.
    if (row.id() != m_row.id()) {
        m_hosts.clear();
        m_states.clear();
    }
    // Read before the row is replaced, so the timer restarts only when the interval changes, as
    // from 1 s to 3600 s when a live row ends, or when it is not running.
    const int interval = refreshInterval();
    m_row = row;
    if (m_shown && (refreshInterval() != interval || !m_timer.isActive()))
        m_timer.start(refreshInterval());
    emit rowChanged();
    refresh();
    if (m_shown)
        m_loads.schedule();
}

void EventPanelModel::refresh()
{
    if (!hasRow())
        return;
    // Built anew from the clock on each call; the list models are reset each time, while
    // contentChanged is sent only when the content differs.
    const EventPanelContent content = eventPanelContent(m_row, m_hosts, m_states, m_clock.now(), m_shownCalendar);
    QList<QVariantList> stamps;
    for (qsizetype i = 0; i < content.stamps.size(); ++i) {
        const EventStamp &stamp = content.stamps[i];
        // The last field marks the final stamp.
        stamps.append(QVariantList{stamp.label, stamp.time, stamp.note, markerName(stampMarker(int(i), stamp)),
                                   i + 1 == content.stamps.size()});
    }
    m_stamps.setRows(stamps);
    QList<QVariantList> facts;
    for (const EventFact &fact : content.facts)
        facts.append(QVariantList{fact.label, fact.value});
    m_facts.setRows(facts);
    QList<QVariantList> hosts;
    for (const HostLine &host : content.hosts)
        hosts.append(QVariantList{host.name, host.amount});
    m_hostLines.setRows(hosts);
    if (content == m_content)
        return;
    m_content = content;
    emit contentChanged();
}

int EventPanelModel::refreshInterval() const
{
    return refreshIntervalSeconds(m_row) * MillisecondsPerSecond;
}

void EventPanelModel::keepAnEye()
{
    // Rules on the sensors that the last refresh showed as waiting.
    setStance(m_content.answerSensors, Stance::watch);
}

void EventPanelModel::letItSlide()
{
    setStance(m_content.answerSensors, Stance::slide);
}

void EventPanelModel::close()
{
    m_actions.closePanel();
}

void EventPanelModel::setStance(const QList<Sensor> &sensors, Stance stance)
{
    // Copied: each ruling bumps the revision, and what follows may change the row.
    const QString bundleID = m_row.bundleID;
    for (const Sensor sensor : QList<Sensor>(sensors))
        m_monitor.setRuling(bundleID, sensor, stance);
}

QString EventPanelModel::loadKey() const
{
    if (!hasRow())
        return {};
    // The key changes when the row or the monitor's revision changes, so the load helper can tell
    // an older answer from the current one; no row gives an empty key.
    return m_row.id() + QLatin1Char('-') + QString::number(m_monitor.revision());
}

void EventPanelModel::load(const QString &key)
{
    // The system's zone as this load finds it: what it shows is in that zone.
    if (const Calendar current = withCurrentZone(m_calendar); current != m_shownCalendar)
        m_shownCalendar = current;
    const QString bundleID = m_row.bundleID;
    const std::optional<Date> hour = m_row.net ? std::optional<Date>(m_row.net->hour) : std::nullopt;
    // Two days before the row's start, so a span that began the day before can still be found.
    const Date since = m_row.start - MacStatesLookbackSeconds;
    m_reader.read(
        this,
        [bundleID, hour, since](Store &store) {
            EventLoad load;
            // Servers are read only for a network row's hour.
            if (hour)
                load.hosts = store.hostUsage(bundleID, *hour);
            load.states = store.macSpansSince(since);
            return load;
        },
        [this, key](EventLoad load) {
            // An answer for a row or revision that is gone by now.
            if (!m_loads.current(key))
                return;
            m_hosts = std::move(load.hosts);
            m_states = std::move(load.states);
            // Redrawn with the new data before loaded is sent, so listeners see the updated
            // content.
            refresh();
            emit loaded();
        });
}
