// SPDX-License-Identifier: MIT
// The tick: turning uses into events, flagging them and telling the user.
#include "core/monitor/sensor_monitor.h"

#include <QUuid>

#include "core/text/sentences.h"
#include "core/store/store.h"
#include "platform/clock.h"

Date SensorMonitor::startOfDay(Date date) const
{
    return m_platform.calendar.startOfDay(date).value_or(date);
}

void SensorMonitor::tick(Date now)
{
    if (m_macNow.contains(MacState::asleep))
        return;
    updateHardware(now);
    const QSet<Use> uses = effectiveUses(m_hardwareOnSince, m_attributed, now, UnattributedGraceSeconds);
    const Date today = startOfDay(now);

    bool same = uses.size() == m_open.size();
    for (auto it = uses.cbegin(); same && it != uses.cend(); ++it)
        same = m_open.contains(*it);
    // The usual 2-second tick ends here, without touching the database.
    if (same && m_countedDay == today)
        return;
    const Store::Batch batch(m_store);

    if (m_countedDay != today && m_store)
        m_store->deleteHistory(now - Store::keepDays(m_platform.defaults) * DaySeconds);

    for (auto it = m_open.begin(); it != m_open.end();) {
        if (uses.contains(it.key())) {
            ++it;
            continue;
        }
        const std::optional<qint64> event = it->event;
        it = m_open.erase(it);
        if (event && m_store)
            m_store->closeEvent(*event, now);
    }

    for (const Use &use : uses) {
        if (!m_open.contains(use))
            startUse(use, now);
    }

    refreshLive();
    refreshCounts(today);
    m_countedDay = today;
    raiseRevision();
}

void SensorMonitor::startUse(const Use &use, Date now)
{
    Date since = now;
    if (use.bundleID == UnattributedID) {
        const auto found = m_hardwareOnSince.find(use.sensor);
        if (found != m_hardwareOnSince.end())
            since = found->second;
    }

    // A use that joins the app's other use in progress shares its context.
    std::optional<MacContext> shared;
    for (auto it = m_open.cbegin(); it != m_open.cend() && !shared; ++it) {
        if (it.key().bundleID == use.bundleID)
            shared = it->context;
    }
    const MacContext context = shared.value_or(currentContext());

    if (!m_store) {
        m_open.insert(use, OpenUse{std::nullopt, since, context});
        return;
    }
    const QString name = displayName(use.bundleID);
    const std::optional<qint64> appID = m_store->appID(use.bundleID, name, since);
    if (!appID) {
        m_open.insert(use, OpenUse{std::nullopt, since, context});
        return;
    }
    const std::optional<Stance> stance = m_store->stance(*appID, use.sensor);
    const qint64 hour = m_platform.calendar.hour(since);
    // Asked before the new row exists, so the use does not count for itself.
    const UsageHistory history = m_store->history(*appID, use.sensor, hour);
    const bool learning = since < installedAt() + LearningWeekSeconds;

    QList<FlagReason> reasons;
    if (stance != Stance::slide) {
        if (context != MacContext::active)
            reasons << FlagReason::lockedOrIdle;
        if (!learning) {
            if (!history.usedBefore)
                reasons << FlagReason::firstTime;
            else if (!history.usedInHour)
                reasons << FlagReason::oddHour;
        }
    }

    const std::optional<qint64> event = m_store->insertUseEvent(*appID, use.sensor, since, context, reasons);
    m_open.insert(use, OpenUse{event, since, context});
    notifyUse(use.sensor, use.bundleID, reasons, stance == Stance::watch, context);
}

void SensorMonitor::notifyUse(Sensor sensor, const QString &bundleID, const QList<FlagReason> &reasons, bool watched,
                              MacContext context)
{
    if (context == MacContext::locked)
        return;
    if (reasons.isEmpty() && !watched)
        return;
    const QString name = displayName(bundleID);
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!reasons.isEmpty()) {
        m_notifier.post(QStringLiteral("Busted: ") + name,
                        sensorStory(sensor, reasons, context == MacContext::idle, std::nullopt), identifier);
    } else {
        m_notifier.post(name + QStringLiteral("'s on your ") + rawString(sensor),
                        QStringLiteral("You asked to keep an eye on it."), identifier);
    }
}
