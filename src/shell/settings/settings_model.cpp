// SPDX-License-Identifier: MIT
#include "shell/settings/settings_model.h"

#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "platform/clock.h"
#include "shell/base/window_actions.h"
#include "shell/settings/keep_history.h"

// m_keepDays starts at the stored period and m_shorter starts empty, so no question is pending;
// the watch rows get every watch item.
SettingsModel::SettingsModel(SensorMonitor &monitor, Store *store, const WatchServices &services, UpdateChecks &updates,
                             Defaults &defaults, Clock &clock, Calendar calendar, WindowActions &actions,
                             QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_store(store)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_actions(actions)
    , m_watchRows(monitor, services, AllWatchItems)
    , m_updatesRow(updates)
    , m_keepDays(Store::keepDays(defaults))
{
    // Each monitor revision re-reads the rulings; the call just below fills the list once at
    // construction.
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, &SettingsModel::reload);
    reload();
}

QVariantList SettingsModel::keepOptionList() const
{
    QVariantList options;
    for (const KeepOption &option : keepOptions())
        options << QVariantMap{{QStringLiteral("value"), option.days}, {QStringLiteral("title"), option.title}};
    return options;
}

QString SettingsModel::alertTitle() const
{
    return deleteHistoryTitle(m_shorter);
}

QString SettingsModel::alertMessage() const
{
    // The clock is read each time the message is read, but views only read it again when
    // shorterChanged fires.
    return deleteHistoryMessage(m_shorter, m_clock.now(), m_calendar);
}

double SettingsModel::sectionsMaxHeight() const
{
    // Infinite content makes the min pick the cap itself: 720 without a screen, or the screen's
    // visible height less 180. The property is CONSTANT, so it is read once.
    return scrollHeight(std::numeric_limits<double>::infinity());
}

double SettingsModel::scrollHeight(double contentHeight) const
{
    // primaryScreen can be null; the height is then left out and the fixed 720 cap applies.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return sectionsScrollHeight(contentHeight,
                                screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt);
}

void SettingsModel::reload()
{
    // The state is captured before the list is replaced, so hasRulingsChanged fires only when the
    // list goes from empty to non-empty or back.
    const bool had = hasRulings();
    // A quick query: an index on the rulings and one row per ruling.
    m_rulings.setRulings(m_store ? m_store->allRulings() : QList<Ruling>{});
    if (had != hasRulings())
        emit hasRulingsChanged();
}

void SettingsModel::startAfresh()
{
    // The pending question is dropped first, then the picker goes back to the stored period, then
    // the rulings are read again.
    setShorter(std::nullopt);
    setKeepDays(storedKeepDays());
    reload();
}

int SettingsModel::storedKeepDays() const
{
    return Store::keepDays(m_defaults);
}

void SettingsModel::pickKeepDays(int days)
{
    // The question on screen is answered first: a pick that reaches the
    // picker behind it (a reader's press) must not store another period.
    if (confirming())
        return;
    // The picker shows the pick even when it still waits for confirmation.
    setKeepDays(days);
    // With 90 stored, picking 30 sets m_shorter to 30 and stores nothing until confirmDelete;
    // picking 365 goes straight to the monitor.
    if (keepNeedsConfirmation(days, storedKeepDays())) {
        setShorter(days);
        return;
    }
    m_monitor.setKeepDays(days);
}

void SettingsModel::confirmDelete()
{
    // The pending period is handed to the monitor, then the picker is re-read from the defaults
    // rather than set from m_shorter.
    if (m_shorter)
        m_monitor.setKeepDays(*m_shorter);
    setKeepDays(storedKeepDays());
    setShorter(std::nullopt);
}

void SettingsModel::cancelDelete()
{
    // Nothing is stored, and the picker goes back to the period in force.
    setKeepDays(storedKeepDays());
    setShorter(std::nullopt);
}

void SettingsModel::forget(int row)
{
    // Nothing behind the question on screen runs, whatever reaches it.
    if (confirming())
        return;
    // Rows outside the list, including negative ones, are ignored.
    if (row < 0 || row >= m_rulings.rulings().size())
        return;
    // The ruling is copied, so it stays valid even if a revision replaces the list during the
    // call.
    const Ruling ruling = m_rulings.rulings().at(row);
    m_monitor.forgetRuling(ruling.bundleID, ruling.sensor);
}

void SettingsModel::close()
{
    m_actions.closeWindow(QStringLiteral("settings"));
}

void SettingsModel::setKeepDays(int days)
{
    // An unchanged value emits nothing.
    if (m_keepDays == days)
        return;
    m_keepDays = days;
    emit keepDaysChanged();
}

void SettingsModel::setShorter(std::optional<int> days)
{
    // One signal covers confirming, alertTitle and alertMessage, since all three derive from
    // m_shorter.
    if (m_shorter == days)
        return;
    m_shorter = days;
    emit shorterChanged();
}
