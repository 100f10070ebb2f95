// SPDX-License-Identifier: MIT
#include "shell/settings/welcome_model.h"

#include "core/monitor/sensor_monitor.h"
#include "core/text/text.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/login_item.h"
#include "shell/base/window_actions.h"

// The learning period's end is computed once here, and the timer started below keeps it current
// afterwards.
WelcomeModel::WelcomeModel(SensorMonitor &monitor, const WatchServices &services, Defaults &defaults, Clock &clock,
                           Calendar calendar, WindowActions &actions, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_actions(actions)
    , m_loginItem(services.loginItem)
    , m_installed(services.installed)
    , m_admin(monitor.isAdmin())
    , m_installedAt(monitor.installedAt())
    , m_watchRows(monitor, services, watchItems(m_admin))
    , m_learningEnd(learningModeEnd(m_installedAt, clock.now()))
{
    // A very coarse timer is enough, since the end of the learning week only needs to be noticed
    // roughly.
    m_learningTimer.setTimerType(Qt::VeryCoarseTimer);
    m_learningTimer.setInterval(LearningCheckMs);
    connect(&m_learningTimer, &QTimer::timeout, this, &WelcomeModel::updateLearning);
    m_learningTimer.start();
}

QList<WatchItem> WelcomeModel::watchItems(bool admin)
{
    // Admins skip the sensors row. Non-admins get it first, since its detail explains why macOS
    // won't say which app uses the mic or camera.
    if (admin)
        return {WatchItem::notifications, WatchItem::network};
    return {WatchItem::sensors, WatchItem::notifications, WatchItem::network};
}

QString WelcomeModel::sectionTitle(bool admin)
{
    return admin ? QStringLiteral("Two quick things") : QStringLiteral("Before you start");
}

std::optional<Date> WelcomeModel::learningModeEnd(Date installedAt, Date now)
{
    // The end is the install date plus the learning week. Installed three days ago, the end lies
    // four days ahead; installed eight days ago, nothing is returned.
    const Date end = installedAt + SensorMonitor::LearningWeekSeconds;
    // The comparison is strict, so at exactly the end the learning period is already over.
    if (end > now)
        return end;
    return std::nullopt;
}

QString WelcomeModel::learningSubtitle(Date end, const Calendar &calendar)
{
    return QStringLiteral("Till ") + isolated(dayText(end, calendar))
        + QStringLiteral(
               ", only what happens while you're away gets Busted. After that, anything new or at an "
               "odd hour does too.");
}

QString WelcomeModel::learningTitle() const
{
    return QStringLiteral("First week: learning mode");
}

QString WelcomeModel::learningSubtitle() const
{
    // After the learning week the subtitle is empty.
    return m_learningEnd ? learningSubtitle(*m_learningEnd, m_calendar) : QString();
}

void WelcomeModel::updateLearning()
{
    const std::optional<Date> end = learningModeEnd(m_installedAt, m_clock.now());
    // learningChanged fires only when the end changes, in practice once when the week runs out.
    if (end == m_learningEnd)
        return;
    m_learningEnd = end;
    emit learningChanged();
}

void WelcomeModel::startWatching()
{
    // The onboarded flag is set before the login attempt, so a failed registration does not leave
    // onboarding unfinished.
    m_defaults.setValue(QStringLiteral("onboarded"), true);
    // Any status but enabled registers again. A failure is logged by the
    // login item; onboarding is done either way, and the Settings window
    // offers the switch again.
    if (m_installed && m_loginItem.status() != LoginItemStatus::enabled)
        m_loginItem.registerItem();
    // The window closes after both steps.
    m_actions.closeWindow(QStringLiteral("welcome"));
}
