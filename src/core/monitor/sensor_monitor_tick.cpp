// SPDX-License-Identifier: MIT
// The tick: turning uses into events, flagging them and telling the user.
#include "core/monitor/sensor_monitor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QUuid>

#include "core/text/sentences.h"
#include "core/text/text.h"
#include "core/store/store.h"
#include "platform/clock.h"
#include "platform/log.h"

// Each tick turns the current sensor uses into stored events: uses gone since the last tick are
// closed, new ones are flagged, inserted and notified. Times survive steps of the wall clock
// because each span records the offset between wall and monotonic time, and ends and in-memory
// times are corrected when that offset jumps. All writes of a tick run in one store batch. When
// its commit fails, noticeLostWrites checks which rows survived and marks the rest unsaved, and
// saveUnsaved retries them every SaveRetrySeconds until a commit holds. Pruning starts once per
// new day unless the clock has just stepped.
Date SensorMonitor::startOfDay(Date date) const
{
    return m_platform.calendar.startOfDay(date).value_or(date);
}

void SensorMonitor::tick(Date now)
{
    if (m_macNow.contains(MacState::asleep))
        return;
    const double step = followClock();
    // A left-open row is retried at most once per retry interval; the absolute difference also
    // lets a backward clock step trigger a try.
    if (m_leftOpenSince && std::abs(now - m_lastLeftOpenTry) >= SaveRetrySeconds)
        closeLeftOpen(now);
    updateHardware(now);
    // The attribution list may drop an app a moment before its stream ends;
    // that moment belongs to the app, not to an unknown one.
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        if (it.key().bundleID != UnattributedID)
            m_attributedUntil[it.key().sensor] = now;
    }
    const QSet<Use> uses = effectiveUses(unattributedSince(), m_attributed, now, UnattributedGraceSeconds);
    const Date today = startOfDay(now);

    // The sets are the same when their sizes match and every current use is already open.
    bool same = uses.size() == m_open.size();
    for (auto it = uses.cbegin(); same && it != uses.cend(); ++it)
        same = m_open.contains(*it);
    // The usual 2-second tick ends here, without touching the database.
    // Rows a failed write lost are tried again every half minute.
    const bool retry = hasUnsaved() && std::abs(now - m_lastSaveTry) >= SaveRetrySeconds;
    if (same && m_countedDay == today && !retry)
        return;
    Store::Batch batch(m_store);

    if (m_countedDay != today && m_store) {
        // A day that changed with a step of the clock is no day to prune by.
        if (step != 0)
            qCWarning(lcMonitor).noquote()
                << QStringLiteral("Skipped pruning history: the wall clock just moved by %1 s").arg(step, 0, 'f', 0);
        else
            startPrune(pruneCutoff(now));
    }

    QList<UnsavedEnd> ended;
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (uses.contains(it.key())) {
            ++it;
            continue;
        }
        // The end is read before erasing and corrected for any clock step since the use began.
        const UnsavedEnd end{it.key(), *it, spanEnd(it->since, it->clockOffset, now)};
        it = m_open.erase(it);
        // Without a store, an ended use is only dropped from memory.
        if (!m_store)
            continue;
        if (end.entry.unsaved)
            m_unsavedEnds << end;
        else if (end.entry.event)
            m_store->closeEvent(*end.entry.event, end.end);
        // Ended uses are kept so that a failed commit can check whether their closes held.
        ended << end;
    }

    for (const Use &use : uses) {
        if (!m_open.contains(use))
            startUse(use, now);
    }

    // After a failed commit the lost-write check runs instead of the retry, and it saves the
    // unsaved rows itself.
    if (!batch.commit())
        noticeLostWrites(ended, now);
    else if (retry)
        saveUnsaved(now);

    refreshLive();
    refreshCounts(today);
    m_countedDay = today;
    raiseRevision();
}

void SensorMonitor::startUse(const Use &use, Date now)
{
    Date since = now;
    // An unattributed use starts when its sensor last had no attributed app, which can be earlier
    // than now.
    if (use.bundleID == UnattributedID) {
        const std::map<Sensor, Date> from = unattributedSince();
        const auto found = from.find(use.sensor);
        if (found != from.end())
            since = found->second;
    }

    // A use that joins the app's other use in progress shares its context.
    std::optional<MacContext> shared;
    // A new use of an app that already has a use open takes that use's context, so both sensors of
    // one app get the same flag.
    for (auto it = m_open.cbegin(); it != m_open.cend() && !shared; ++it) {
        if (it.key().bundleID == use.bundleID)
            shared = it->context;
    }
    const MacContext context = shared.value_or(currentContext());

    if (!m_store) {
        m_open.insert(use, OpenUse{std::nullopt, since, context, {}, false, clockOffset()});
        return;
    }
    const QString name = displayName(use.bundleID);
    const std::optional<qint64> appID = m_store->appID(use.bundleID, name, since);
    // In a batch that is lost the use is written again later, flagged as
    // now: an app the database does not know has no ruling and no history.
    if (!appID && !m_store->batchLost()) {
        m_open.insert(use, OpenUse{std::nullopt, since, context, {}, false, clockOffset()});
        return;
    }
    const std::optional<Stance> stance = appID ? m_store->stance(*appID, use.sensor) : std::nullopt;
    const qint64 hour = m_platform.calendar.hour(since);
    // Asked before the new row exists, so the use does not count for itself.
    const UsageHistory history = appID ? m_store->history(*appID, use.sensor, hour) : UsageHistory{};
    // Within the learning week after install, only the locked-or-idle reason can be raised.
    const bool learning = since < installedAt() + LearningWeekSeconds;

    QList<FlagReason> reasons;
    // A slide stance suppresses every reason; a watch stance only adds a reminder in notifyUse.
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

    const std::optional<qint64> event =
        appID ? m_store->insertUseEvent(*appID, use.sensor, since, context, reasons) : std::nullopt;
    // The use is marked unsaved only when no row came back inside a lost batch; saveUnsaved
    // inserts it later.
    m_open.insert(use, OpenUse{event, since, context, reasons, !event && m_store->batchLost(), clockOffset()});
    notifyUse(use.sensor, use.bundleID, reasons, stance == Stance::watch, context);
}

double SensorMonitor::clockOffset() const
{
    // Wall time minus monotonic time stays constant while the wall clock runs normally, so a
    // change beyond ClockStepSeconds marks a step.
    return m_platform.clock.now() - m_platform.clock.monotonic();
}

double SensorMonitor::followClock()
{
    const double offset = clockOffset();
    const std::optional<double> last = std::exchange(m_lastClockOffset, offset);
    // The first call only records the offset and reports no step.
    if (!last || std::abs(offset - *last) <= ClockStepSeconds)
        return 0;
    // Example: an offset of 1000 that is now 4600 gives a step of 3600, and every time kept only
    // in memory moves forward by 3600.
    const double step = offset - *last;
    qCWarning(lcMonitor).noquote() << QStringLiteral("The wall clock moved by %1 s").arg(step, 0, 'f', 0);
    // Times kept only here follow the clock; stored starts keep theirs.
    for (auto &[sensor, since] : m_hardwareOnSince)
        since += step;
    for (auto &[sensor, until] : m_attributedUntil)
        until += step;
    if (m_awaySince != DistantFuture)
        m_awaySince += step;
    return step;
}

Date SensorMonitor::spanEnd(Date since, double offset, Date at) const
{
    // Example: a use started at offset 1000, then the clock jumped an hour ahead to offset 4600;
    // an end read as since plus 3700 becomes since plus 100. The result is never earlier than the
    // start.
    const double step = clockOffset() - offset;
    if (std::abs(step) > ClockStepSeconds)
        at -= step;
    return std::max(at, since);
}

Date SensorMonitor::pruneCutoff(Date now)
{
    Date from = now;
    if (m_store) {
        const std::optional<Date> newest = m_store->newestStart();
        // A newest start more than a day behind now means the clock runs ahead of the history, so
        // the cutoff counts back from the history instead of from the clock.
        if (newest && *newest < now - DaySeconds) {
            qCInfo(lcMonitor).noquote() << QStringLiteral(
                                               "Pruning history from its newest start, %1 s before the clock")
                                               .arg(now - *newest, 0, 'f', 0);
            from = *newest;
        }
    }
    return from - Store::keepDays(m_platform.defaults) * DaySeconds;
}

std::map<Sensor, Date> SensorMonitor::unattributedSince() const
{
    std::map<Sensor, Date> from = m_hardwareOnSince;
    // For each sensor this is the later of when its hardware went on and when an app last held it;
    // a sensor never on has no entry.
    for (auto &[sensor, since] : from) {
        const auto attributed = m_attributedUntil.find(sensor);
        if (attributed != m_attributedUntil.end())
            since = std::max(since, attributed->second);
    }
    return from;
}

bool SensorMonitor::hasUnsaved() const
{
    if (!m_unsavedEnds.isEmpty())
        return true;
    return std::any_of(m_open.cbegin(), m_open.cend(), [](const OpenUse &entry) { return entry.unsaved; });
}

void SensorMonitor::noticeLostWrites(const QList<UnsavedEnd> &ended, Date now)
{
    if (!m_store)
        return;
    // Every id is checked against what the database holds now: the lost
    // batch may have taken its row, or SQLite given the id to another use.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->event && !m_store->useEnded(*it->event, it.key().bundleID, it.key().sensor, it->since)) {
            // A row that no longer matches its use is forgotten, and the use is marked for a fresh
            // insert.
            it->event.reset();
            it->unsaved = true;
        }
    }
    for (UnsavedEnd end : ended) {
        if (end.entry.unsaved)
            continue;
        // An ended use without an event counts as done. A false answer keeps the id, so only the
        // close is retried; no answer drops the id, so the row is inserted again.
        const std::optional<bool> done = end.entry.event
            ? m_store->useEnded(*end.entry.event, end.use.bundleID, end.use.sensor, end.entry.since)
            : std::optional<bool>(true);
        if (done.value_or(false))
            continue;
        if (!done) {
            end.entry.event.reset();
            end.entry.unsaved = true;
        }
        m_unsavedEnds << end;
    }
    if (!hasUnsaved())
        return;
    // The loss is logged once, until saveUnsaved reports that everything is written.
    if (!std::exchange(m_lossSaid, true)) {
        const qsizetype lost = m_unsavedEnds.size()
            + std::count_if(m_open.cbegin(), m_open.cend(), [](const OpenUse &entry) { return entry.unsaved; });
        qCWarning(lcMonitor).noquote()
            << QStringLiteral("A failed write lost the rows of %1 uses; writing them again").arg(lost);
    }
    saveUnsaved(now);
}

void SensorMonitor::saveUnsaved(Date now)
{
    // The try time is set first, even without a store, so tick waits a full interval before trying
    // again.
    m_lastSaveTry = now;
    if (!m_store)
        return;
    Store::Batch batch(m_store);
    QHash<Use, qint64> written;
    auto insert = [&](const Use &use, const OpenUse &entry) -> std::optional<qint64> {
        const std::optional<qint64> appID = m_store->appID(use.bundleID, displayName(use.bundleID), entry.since);
        if (!appID)
            return std::nullopt;
        return m_store->insertUseEvent(*appID, use.sensor, entry.since, entry.context, entry.reasons);
    };
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        if (!it->unsaved)
            continue;
        if (const std::optional<qint64> event = insert(it.key(), *it))
            written.insert(it.key(), *event);
    }
    QList<UnsavedEnd> remaining;
    for (const UnsavedEnd &end : std::as_const(m_unsavedEnds)) {
        // An unsaved end inserts its row and closes it in the same batch; a failed insert or close
        // keeps it for the next try.
        const std::optional<qint64> event = end.entry.unsaved ? insert(end.use, end.entry) : end.entry.event;
        if (!event || !m_store->closeEvent(*event, end.end))
            remaining << end;
    }
    // Nothing is taken as written before the commit holds it.
    if (!batch.commit())
        return;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        OpenUse &entry = m_open[it.key()];
        entry.event = *it;
        entry.unsaved = false;
    }
    m_unsavedEnds = remaining;
    // Rows moved into a replaced file were never lost.
    if (!hasUnsaved() && std::exchange(m_lossSaid, false))
        qCInfo(lcMonitor).noquote() << QStringLiteral("The lost uses are written again");
}

void SensorMonitor::notifyUse(Sensor sensor, const QString &bundleID, const QList<FlagReason> &reasons, bool watched,
                              MacContext context)
{
    // Nothing is posted while locked; a flagged use gets its story, and an unflagged watched use
    // only a reminder.
    if (context == MacContext::locked)
        return;
    if (reasons.isEmpty() && !watched)
        return;
    // The notification shows it; the database keeps it as it came.
    const QString name = shownName(displayName(bundleID));
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!reasons.isEmpty()) {
        m_notifier.post(QStringLiteral("Busted: ") + name,
                        sensorStory(sensor, reasons, context == MacContext::idle, std::nullopt), identifier);
    } else {
        m_notifier.post(name + QStringLiteral("'s on your ") + rawString(sensor),
                        QStringLiteral("You asked to keep an eye on it."), identifier);
    }
}
