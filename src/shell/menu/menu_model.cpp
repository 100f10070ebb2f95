// SPDX-License-Identifier: MIT
#include "shell/menu/menu_model.h"

#include "core/monitor/sensor_monitor.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "shell/base/window_actions.h"

namespace {

const QString HushedUntilKey = QStringLiteral("hushedUntil");

} // namespace

MenuModel::MenuModel(SensorMonitor &monitor, WindowActions &windows, Defaults &defaults, Clock &clock,
                     Calendar calendar, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_windows(windows)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_live(this)
{
    // Any of the four monitor signals reruns refresh. Refresh compares before it emits, so a
    // signal that changes nothing visible sends no stateChanged.
    for (auto changed : {&SensorMonitor::liveChanged, &SensorMonitor::todayCountsChanged, &SensorMonitor::awayChanged,
                         &SensorMonitor::watchingNetworkChanged})
        connect(&m_monitor, changed, this, &MenuModel::refresh);

    // The live clock repeats every LiveTickMs. The minute clock is single-shot and is armed afresh
    // after each firing, so each firing aims at the next whole minute.
    m_liveTimer.setInterval(LiveTickMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &MenuModel::liveTick);
    m_liveTimer.start();

    m_minuteTimer.setSingleShot(true);
    m_minuteTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_minuteTimer, &QTimer::timeout, this, &MenuModel::minuteTick);

    // The properties are filled before anything reads them, and the minute clock is armed only
    // once the hush has been built.
    refresh();
    rebuildHush();
    armMinuteTimer();
}

void MenuModel::refresh()
{
    const QList<LiveApp> &live = m_monitor.live();
    const QList<EventRecord> &away = m_monitor.away();
    const QString liveCount = ::liveCountText(live);
    const QString status = ::statusText(live, m_monitor.todayCounts());
    const QList<TodayTile> tiles = todayTiles(m_monitor.todayCounts(), m_monitor.watchingNetwork());
    // The away list is the monitor's same copy until it changes: the card
    // is not made again for every live app that comes or goes.
    const bool awayMoved = !away.isSharedWith(m_away) || away.size() != m_away.size();
    if (awayMoved)
        m_away = away;
    // An unchanged away list reuses the cached card instead of building it again.
    const BustedCard busted = awayMoved ? BustedCard::make(away, m_calendar) : m_busted;
    // Read before setApps, because hasLive counts m_live's rows and setApps can change them.
    const bool hadLive = hasLive();
    const bool liveMoved = live != m_live.apps();

    // This runs on every refresh, even when nothing else changed, so the rows also get the current
    // moment.
    m_live.setApps(live, m_clock.now());
    // Returns without a signal only when every value behind stateChanged is as before, including
    // whether the busted card shows and whether any live row exists.
    if (!liveMoved && liveCount == m_liveCountText && status == m_statusText && tiles == m_tiles && busted == m_busted
        && m_showsBusted == !away.isEmpty() && hadLive == hasLive())
        return;
    m_liveCountText = liveCount;
    m_statusText = status;
    m_tiles = tiles;
    m_busted = busted;
    m_showsBusted = !away.isEmpty();
    emit stateChanged();
}

void MenuModel::liveTick()
{
    // The tick only touches the duration lines; it sends no stateChanged.
    m_live.setNow(m_clock.now());
}

void MenuModel::minuteTick()
{
    rebuildHush();
    armMinuteTimer();
}

void MenuModel::armMinuteTimer()
{
    m_minuteTimer.start(Hush::msToNextMinute(m_clock.now()));
}

void MenuModel::rebuildHush()
{
    // The stored moment, in seconds since 1970; 0 means no hush.
    const double until = m_defaults.real(HushedUntilKey);
    const bool hushed = Hush::isHushed(until, m_clock.now());
    const QString title = Hush::title(hushed, until, m_calendar, m_clock.now());
    // hushChanged is sent only when the state or its title changed. A minute tick inside an
    // unchanged hush stays quiet.
    if (hushed == m_hushed && title == m_hushTitle)
        return;
    m_hushed = hushed;
    m_hushTitle = title;
    emit hushChanged();
}

void MenuModel::toggleHush()
{
    // For example, at now 1000 an unhushed button stores 4600, and a hushed one stores 0.
    // rebuildHush then updates the button at once, without waiting for the minute tick.
    m_defaults.setValue(HushedUntilKey, Hush::toggled(m_hushed, m_clock.now()));
    rebuildHush();
}

void MenuModel::openSettings()
{
    // The window names "settings", "away" and "timeline" are passed to WindowActions as plain
    // strings.
    m_windows.openWindow(QStringLiteral("settings"));
}

void MenuModel::quit()
{
    m_windows.quit();
}

void MenuModel::openAway()
{
    m_windows.openWindow(QStringLiteral("away"));
}

void MenuModel::openTimeline()
{
    m_windows.openWindow(QStringLiteral("timeline"));
}
