// SPDX-License-Identifier: MIT
// Idle, locked and asleep: who is at the computer when a use starts.
#include "core/monitor/sensor_monitor.h"

#include "core/store/store.h"
#include "platform/clock.h"
#include "platform/idle_clock.h"
#include "platform/session_events.h"

// Tracks whether the Mac is idle, locked or asleep as a set of current states, each with its
// stored row, start time and clock offset. Session signals and the periodic timer feed
// enterMacState and leaveMacState, which pull network usage before each change so the pull carries
// the old context, and open or close one store row per state. Sleep ends every open use and stops
// ticking until wake. Unlock checks stored away incidents against the away start, and
// currentContext reads the set with locked ranked above idle.
void SensorMonitor::observeMacState()
{
    // The connections end with the monitor, so a late event never reaches it.
    SessionEvents *session = &m_platform.session;
    connect(session, &SessionEvents::locked, this, &SensorMonitor::handleLock);
    connect(session, &SessionEvents::unlocked, this, &SensorMonitor::handleUnlock);
    connect(session, &SessionEvents::willSleep, this, &SensorMonitor::handleSleep);
    connect(session, &SessionEvents::didWake, this, &SensorMonitor::handleWake);
}

void SensorMonitor::checkIdle(Date now)
{
    const double idle = m_platform.idle.secondsSinceInput();
    // Idle time at or over the threshold enters the idle state, dated back to when the threshold
    // was reached: with a 300 s threshold and 420 s idle, the start is now minus 120 s. Below the
    // threshold, idle is left as of the last input.
    if (idle >= IdleThresholdSeconds)
        enterMacState(MacState::idle, now + (IdleThresholdSeconds - idle));
    else
        leaveMacState(MacState::idle, now - idle);
}

void SensorMonitor::timerTick()
{
    // Someone moved a backup over the file, or deleted it: what is there
    // now is the database, and nothing of it is overwritten.
    if (m_store && m_store->fileMoved())
        followReplacedFile(m_platform.clock.now());
    checkIdle(m_platform.clock.now());
    tick(m_platform.clock.now());
}

void SensorMonitor::enterMacState(MacState state, Date at)
{
    // A state already entered keeps its first start, so repeated idle checks change nothing.
    if (m_macNow.contains(state))
        return;
    // The pull is judged with the context and away start of before this change.
    pullUsage();
    // Only the first of idle and locked sets the away start, so locking while already idle keeps
    // the earlier start; sleep never sets it.
    if (state != MacState::asleep && !m_macNow.contains(MacState::idle) && !m_macNow.contains(MacState::locked))
        m_awaySince = at;
    std::optional<qint64> row;
    if (m_store)
        row = m_store->openMacState(state, at);
    m_macNow[state] = MacEntry{row, at, clockOffset()};
}

void SensorMonitor::leaveMacState(MacState state, Date at)
{
    const auto found = m_macNow.find(state);
    if (found == m_macNow.end())
        return;
    pullUsage();
    const MacEntry entry = found->second;
    m_macNow.erase(found);
    // A state entered without a store, or whose insert failed, has no row and is only dropped from
    // the set; its end is corrected for any clock step since it began.
    if (entry.row && m_store)
        m_store->closeMacState(*entry.row, spanEnd(entry.since, entry.clockOffset, at));
}

MacContext SensorMonitor::currentContext() const
{
    if (m_macNow.contains(MacState::locked))
        return MacContext::locked;
    if (m_macNow.contains(MacState::idle))
        return MacContext::idle;
    return MacContext::active;
}

void SensorMonitor::endAllUses(Date at)
{
    if (m_store) {
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
            const Date end = spanEnd(it->since, it->clockOffset, at);
            // A use whose row was lost cannot be closed by id, so it is queued with its end for
            // saveUnsaved to insert and close.
            if (it->unsaved)
                m_unsavedEnds << UnsavedEnd{it.key(), *it, end};
            else if (it->event)
                m_store->closeEvent(*it->event, end);
        }
    }
    m_open.clear();
    if (!m_unsavedEnds.isEmpty())
        saveUnsaved(at);
}

void SensorMonitor::handleLock()
{
    if (m_stopping)
        return;
    enterMacState(MacState::locked, m_platform.clock.now());
}

void SensorMonitor::handleUnlock()
{
    if (m_stopping)
        return;
    leaveMacState(MacState::locked, m_platform.clock.now());
    setAway(m_store ? m_store->awayIncidents() : QList<EventRecord>{});
    for (const EventRecord &event : std::as_const(m_away)) {
        // Only an incident that began at or after the away start asks for the away view, and one
        // request is enough.
        if (event.start >= m_awaySince) {
            setOpenRequest(QStringLiteral("away"));
            break;
        }
    }
}

void SensorMonitor::handleSleep()
{
    if (m_stopping)
        return;
    const Date now = m_platform.clock.now();
    endAllUses(now);
    refreshLive();
    m_hardwareOnSince.clear();
    m_attributedUntil.clear();
    // Entering asleep after the uses are ended makes tick return at once until handleWake leaves
    // the state.
    enterMacState(MacState::asleep, now);
    raiseRevision();
}

void SensorMonitor::handleWake()
{
    if (m_stopping)
        return;
    leaveMacState(MacState::asleep, m_platform.clock.now());
    // Idle is checked again before the tick, so uses opened after wake get the current context.
    checkIdle(m_platform.clock.now());
    tick(m_platform.clock.now());
}
