// SPDX-License-Identifier: MIT
#include "timeline/panels/profile_panel_model.h"

#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "core/store/store_reader.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "timeline/model/current_zone.h"
#include "timeline/panels/panel_actions.h"
#include "timeline/panels/profile_panel_content.h"

// The shown calendar starts in the zone current at construction, and the gate keys its loads on
// the app and the monitor's revision.
ProfilePanelModel::ProfilePanelModel(SensorMonitor &monitor, StoreReader &reader, const Defaults &defaults,
                                     Clock &clock, Calendar calendar, PanelActions &actions, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_reader(reader)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_shownCalendar(withCurrentZone(m_calendar))
    , m_actions(actions)
    , m_loads(
          this, [this] { return loadKey(); }, [this](const QString &key) { load(key); })
    , m_tiles({"value", "caption"})
    , m_talksTo({"name", "amount"})
{
    m_presenceTimer.setInterval(PresenceRefreshMilliseconds);
    m_storyTimer.setInterval(StoryRefreshMilliseconds);
    connect(&m_presenceTimer, &QTimer::timeout, this, &ProfilePanelModel::refreshPresence);
    connect(&m_storyTimer, &QTimer::timeout, this, &ProfilePanelModel::refreshStory);
    // Revision bumps ask for a load only while shown; a hidden panel catches up through setShown.
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, [this] {
        if (m_shown)
            m_loads.schedule();
    });
    // Whether the network is watched only changes the tile texts, so the tiles are redrawn without
    // a reload.
    connect(&m_monitor, &SensorMonitor::watchingNetworkChanged, this, &ProfilePanelModel::refreshTiles);
}

void ProfilePanelModel::setBundleID(const QString &bundleID)
{
    // A new app schedules a load but keeps the previous profile on screen until that load answers.
    if (bundleID == m_bundleID)
        return;
    m_bundleID = bundleID;
    emit bundleIDChanged();
    if (m_shown)
        m_loads.schedule();
}

void ProfilePanelModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Hiding stops both timers and asks for no load, so nothing runs until the panel is shown
    // again.
    if (!m_shown) {
        m_presenceTimer.stop();
        m_storyTimer.stop();
        return;
    }
    // Shown again, the texts are redrawn at once and the timers restart only with a profile; the
    // load is asked for every time, and the gate skips it when the key is the one already started.
    refreshPresence();
    refreshStory();
    if (m_profile) {
        m_presenceTimer.start();
        m_storyTimer.start();
    }
    m_loads.schedule();
}

void ProfilePanelModel::rowsChanged()
{
    // The flag's row is looked up among the window's loaded rows only when the profile has a flag,
    // and flagRowChanged fires only when the optional changes.
    std::optional<TimelineRow> row;
    if (m_profile && m_profile->flag)
        row = m_actions.loadedRow(*m_profile->flag);
    if (row == m_flagRow)
        return;
    m_flagRow = std::move(row);
    emit flagRowChanged();
}

void ProfilePanelModel::refreshPresence()
{
    // The keep period comes from the defaults on each refresh; with no profile the line is empty.
    const QString presence =
        m_profile ? presenceText(*m_profile, m_clock.now(), Store::keepDays(m_defaults)) : QString();
    if (presence == m_presence)
        return;
    m_presence = presence;
    emit presenceChanged();
}

void ProfilePanelModel::refreshStory()
{
    // Without a flag the story is empty, and storyChanged fires only when the story differs.
    const Story told =
        hasFlag() ? story(*m_profile->flag, shownName(m_profile->name), m_clock.now(), m_shownCalendar) : Story{};
    if (told == m_story)
        return;
    m_story = told;
    emit storyChanged();
}

void ProfilePanelModel::refreshTiles()
{
    if (!m_profile) {
        m_tiles.setRows({});
        return;
    }
    QList<QVariantList> tiles;
    for (const ProfileTile &tile : profileTiles(*m_profile, m_monitor.watchingNetwork(), m_shownCalendar))
        tiles.append(QVariantList{tile.value, tile.caption});
    m_tiles.setRows(tiles);
}

void ProfilePanelModel::setProfile(std::optional<AppProfile> profile)
{
    // The comparison is made before the move, which empties the argument.
    const bool changed = profile != m_profile;
    m_profile = std::move(profile);
    m_hints = hasFlag() ? rulingHints(shownName(m_profile->name), m_profile->flag->sensor) : RulingHints{};
    refreshTiles();
    QList<QVariantList> hosts;
    if (m_profile) {
        for (const HostSent &host : m_profile->talksTo) {
            const HostLine line = talksToLine(host, m_shownCalendar);
            hosts.append(QVariantList{line.name, line.amount});
        }
    }
    m_talksTo.setRows(hosts);
    // Only profileChanged depends on the comparison; presence, story and the flag's row are
    // redrawn regardless, since the clock and the window's rows may have moved.
    if (changed)
        emit profileChanged();
    refreshPresence();
    refreshStory();
    rowsChanged();
    // The timers run only while there is a profile and the panel is shown, and stop otherwise.
    if (m_profile && m_shown) {
        m_presenceTimer.start();
        m_storyTimer.start();
    } else {
        m_presenceTimer.stop();
        m_storyTimer.stop();
    }
}

void ProfilePanelModel::keepAnEye()
{
    setStance(Stance::watch);
}

void ProfilePanelModel::letItSlide()
{
    setStance(Stance::slide);
}

void ProfilePanelModel::setStance(Stance stance)
{
    // Without a flag there is no sensor to answer, so nothing is sent.
    if (hasFlag())
        m_monitor.setRuling(m_bundleID, m_profile->flag->sensor, stance);
}

void ProfilePanelModel::seeWhatHappened()
{
    // Nothing happens while the flag's row lies outside the window's loaded rows.
    if (m_flagRow)
        m_actions.showRow(*m_flagRow);
}

QString ProfilePanelModel::loadKey() const
{
    // An empty app gives an empty key, so the gate starts no load; otherwise the revision in the
    // key makes each bump a new load.
    if (m_bundleID.isEmpty())
        return {};
    return m_bundleID + QLatin1Char('-') + QString::number(m_monitor.revision());
}

void ProfilePanelModel::load(const QString &key)
{
    // The system's zone as this load finds it: what it shows is in that zone.
    if (const Calendar current = withCurrentZone(m_calendar); current != m_shownCalendar)
        m_shownCalendar = current;
    // The app, time and week and month starts are captured by value, so the read uses the values
    // from the moment the load started even if the model changes before it runs.
    const QString bundleID = m_bundleID;
    const Date now = m_clock.now();
    const Date weekStart = profileWeekStart(now, m_shownCalendar);
    const Date monthStart = profileMonthStart(now, m_shownCalendar);
    m_reader.read(
        this,
        [bundleID, now, weekStart, monthStart](Store &store) {
            std::optional<AppProfile> profile = store.profile(bundleID, now, weekStart);
            // The month's counts are added only when a profile exists, from the sensor events
            // since the month's start.
            if (profile)
                profile->monthCounts = monthCounts(store.sensorEvents(monthStart), bundleID);
            return profile;
        },
        [this, key](std::optional<AppProfile> profile) {
            // An answer whose key is no longer current, because the app or the revision changed
            // meanwhile, is dropped; the newer load answers instead.
            if (!m_loads.current(key))
                return;
            setProfile(std::move(profile));
            emit loaded();
        });
}
