// SPDX-License-Identifier: MIT
// The monitor's life, the views' operations and what the views read.
#include "core/monitor/sensor_monitor.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QTimer>

#include "core/store/store.h"
#include "core/text/text.h"
#include "core/monitor/usage_pull.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/session_events.h"
#include "platform/user_groups.h"

SensorMonitor::SensorMonitor(Store *store, std::unique_ptr<UsagePull> network, const MonitorPlatform &platform,
                             const MonitorOptions &options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_network(std::move(network))
    , m_notifier(platform.notifications, platform.defaults, platform.clock)
    , m_identity(platform.bundles, platform.workspace)
    , m_usage(store, m_identity, m_notifier)
    , m_platform(platform)
    , m_options(options)
{
    if (m_network) {
        connect(m_network.get(), &UsagePull::stateChanged, this, &SensorMonitor::updateWatchingNetwork);
        connect(m_network.get(), &UsagePull::usageArrived, this,
                [this](const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince) {
                    ingestUsage(records, context, awaySince, m_platform.clock.now());
                });
    }
}

// The stream children end with their objects, which the monitor owns.
SensorMonitor::~SensorMonitor() = default;

void SensorMonitor::start()
{
    const Clock &clock = m_platform.clock;
    if (m_store) {
        m_store->checkInBackground();
        // Rows left running by an earlier run end at their start; the old
        // history goes in slices, so the tray answers at once.
        const Date now = clock.now();
        m_leftOpenSince = now;
        closeLeftOpen(now);
        startPrune(pruneCutoff(now));
    }
    installedAt();

    QPointer<SensorMonitor> self(this);
    m_notifier.onClick = [self] {
        if (self)
            self->setOpenRequest(QStringLiteral("timeline"));
    };
    m_notifier.becomeDelegate();

    startLogStream();
    observeMacState();

    m_timer = new QTimer(this);
    // A coarse timer may fire a little late or early, as the tick allows.
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(m_options.tickInterval);
    connect(m_timer, &QTimer::timeout, this, &SensorMonitor::timerTick);
    m_timer->start();

    checkIdle(clock.now());
    tick(clock.now());

    if (m_network) {
        m_network->start();
        m_netTimer = new QTimer(this);
        m_netTimer->setTimerType(Qt::CoarseTimer);
        m_netTimer->setInterval(m_options.pullInterval);
        connect(m_netTimer, &QTimer::timeout, this, &SensorMonitor::pullUsage);
        m_netTimer->start();
        pullUsage();
    }
}

void SensorMonitor::stop()
{
    // From here on no session event is acted on: a lock or a wake during the
    // wait below would open rows after the moment that closes them.
    m_stopping = true;
    m_platform.session.disconnect(this);
    if (m_timer)
        m_timer->stop();
    if (m_netTimer)
        m_netTimer->stop();

    // Cleared before the terminate, so that the reader of the old process
    // finds it no longer current and does not start it again.
    if (LineStream *process = m_logProcess) {
        m_logProcess = nullptr;
        process->terminate();
    }

    // The daemon forgets what it hands over: one last pull is waited for
    // (boundedly, without running the event loop) and taken in while the Mac
    // states it is judged by still hold.
    if (m_network) {
        pullUsage();
        m_network->waitForAnswers(m_options.stopAnswerWait);
    }

    // Taken after the last answer is in, so that nothing closes before it began.
    const Date now = m_platform.clock.now();
    endAllUses(now);

    const std::map<MacState, MacEntry> states = m_macNow;
    for (const auto &[state, before] : states) {
        const auto found = m_macNow.find(state);
        if (found == m_macNow.end())
            continue;
        const MacEntry entry = found->second;
        m_macNow.erase(found);
        if (entry.row && m_store)
            m_store->closeMacState(*entry.row, spanEnd(entry.since, entry.clockOffset, now));
    }
}

void SensorMonitor::setRuling(const QString &bundleID, Sensor sensor, Stance stance)
{
    setRulings({{bundleID, sensor}}, stance);
}

void SensorMonitor::setRulings(const QList<std::pair<QString, Sensor>> &targets, Stance stance)
{
    if (m_store) {
        const Date now = m_platform.clock.now();
        {
            // A commit per answer would wait on the disk and reload the
            // away list once per answer.
            Store::Batch batch(m_store);
            for (const auto &[bundleID, sensor] : targets) {
                m_store->markReviewed(bundleID, sensor);
                m_store->upsertRuling(bundleID, sensor, stance, now);
            }
        }
        setAway(m_store->awayIncidents());
    } else {
        setAway({});
    }
    raiseRevision();
}

void SensorMonitor::forgetRuling(const QString &bundleID, Sensor sensor)
{
    if (m_store)
        m_store->forgetRuling(bundleID, sensor);
    raiseRevision();
}

void SensorMonitor::setKeepDays(int days)
{
    m_platform.defaults.setValue(QStringLiteral("keepDays"), days);
    if (!m_store) {
        setTodayCounts({});
        raiseRevision();
        return;
    }
    m_pruneAnnounce = true;
    startPrune(pruneCutoff(m_platform.clock.now()));
}

void SensorMonitor::startPrune(Date cutoff)
{
    const bool running = pruning();
    m_pruneCutoff = cutoff;
    // A slice already waiting for the event loop goes on to the new cutoff.
    if (!running)
        pruneSlice(false);
}

void SensorMonitor::pruneSlice(bool deferred)
{
    if (!m_pruneCutoff || !m_store)
        return;
    // About 20 ms of work a slice at a year of history.
    constexpr int SliceRows = 2000;
    if (!m_store->deleteHistorySlice(*m_pruneCutoff, SliceRows)) {
        QTimer::singleShot(0, this, [this]() { pruneSlice(true); });
        return;
    }
    m_pruneCutoff.reset();
    if (!deferred && !std::exchange(m_pruneAnnounce, false))
        return;
    m_pruneAnnounce = false;
    setTodayCounts(m_store->activeCounts(startOfDay(m_platform.clock.now())));
    raiseRevision();
}

void SensorMonitor::closeLeftOpen(Date now)
{
    if (!m_store || !m_leftOpenSince)
        return;
    m_lastLeftOpenTry = now;
    QList<qint64> events;
    for (const OpenUse &entry : std::as_const(m_open)) {
        if (entry.event)
            events << *entry.event;
    }
    QList<qint64> states;
    for (const auto &[state, entry] : m_macNow) {
        if (entry.row)
            states << *entry.row;
    }
    if (const std::optional<qint64> ended = m_store->closeLeftOpen(events, states)) {
        // A clean last quit, or a new database, leaves nothing to close.
        if (*ended > 0)
            qCInfo(lcMonitor).noquote() << QStringLiteral("Closed the rows an earlier run left open");
        m_leftOpenSince.reset();
        m_leftOpenFailSaid = false;
    } else if (!std::exchange(m_leftOpenFailSaid, true)) {
        qCWarning(lcMonitor).noquote() << QStringLiteral(
            "Can't close the rows an earlier run left open; trying again while the app runs");
    }
}

void SensorMonitor::followReplacedFile(Date now)
{
    if (!m_fileMovedSaid)
        qCWarning(lcMonitor).noquote() << QStringLiteral(
            "The database file was deleted or replaced; opening what is there now");
    m_fileMovedSaid = true;
    if (!m_store->reopen())
        return;
    m_fileMovedSaid = false;
    // Every row id this run holds belongs to the old file.
    for (OpenUse &entry : m_open) {
        entry.event.reset();
        entry.unsaved = true;
    }
    for (auto &[state, entry] : m_macNow)
        entry.row = m_store->openMacState(state, entry.since);
    m_usage.forgetRows();
    for (UnsavedEnd &end : m_unsavedEnds) {
        end.entry.event.reset();
        end.entry.unsaved = true;
    }
    m_leftOpenSince = now;
    closeLeftOpen(now);
    saveUnsaved(now);
    refreshCounts(startOfDay(now));
    raiseRevision();
}

Date SensorMonitor::installedAt()
{
    if (!m_installedAt) {
        const QString key = QStringLiteral("installedAt");
        // Settings that could not be saved lose the date at every launch;
        // the database keeps it too, so the learning week ends.
        std::optional<Date> kept;
        if (m_store)
            kept = m_store->installedAt();
        if (!m_platform.defaults.value(key).isValid())
            m_platform.defaults.setValue(key, kept ? *kept : m_platform.clock.now());
        const Date installed = m_platform.defaults.real(key);
        m_installedAt = installed;
        if (m_store && (!kept || *kept != installed))
            m_store->keepInstalledAt(installed);
    }
    return *m_installedAt;
}

bool SensorMonitor::isAdmin()
{
    if (!m_admin)
        m_admin = m_platform.groups.isMember(QStringLiteral("admin")).value_or(true);
    return *m_admin;
}

void SensorMonitor::setOpenRequest(const QString &request)
{
    if (request == m_openRequest && request.isNull() == m_openRequest.isNull())
        return;
    m_openRequest = request;
    emit openRequestChanged();
}

bool SensorMonitor::watchingNetwork() const
{
    return m_network && m_network->isOn() && m_networkAnswered;
}

void SensorMonitor::refreshLive()
{
    QList<LiveApp> apps;
    QHash<QString, qsizetype> index;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        const QString &bundleID = it.key().bundleID;
        const auto found = index.constFind(bundleID);
        if (found == index.cend()) {
            index.insert(bundleID, apps.size());
            apps.append(LiveApp{bundleID, shownName(displayName(bundleID)), {it.key().sensor}, it->since});
        } else {
            LiveApp &app = apps[*found];
            app.sensors.insert(it.key().sensor);
            app.since = std::min(app.since, it->since);
        }
    }
    // Uses that began in the same tick keep one order, whatever the hash's.
    std::sort(apps.begin(), apps.end(), [](const LiveApp &a, const LiveApp &b) {
        return std::tie(a.since, a.bundleID) < std::tie(b.since, b.bundleID);
    });
    setLive(apps);
}

void SensorMonitor::refreshCounts(Date today)
{
    if (m_store) {
        setTodayCounts(m_store->activeCounts(today));
        setAway(m_store->awayIncidents());
    } else {
        setTodayCounts({});
        setAway({});
    }
}

QString SensorMonitor::displayName(const QString &bundleID) const
{
    return m_identity.displayName(bundleID);
}

void SensorMonitor::pullUsage()
{
    if (!m_network)
        return;
    m_network->pull(currentContext(), m_awaySince);
}

void SensorMonitor::ingestUsage(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince,
                                Date now)
{
    setNetworkAnswered(records.has_value());
    if (!m_usage.ingestUsage(records, context, awaySince, now))
        return;
    refreshCounts(startOfDay(now));
    raiseRevision();
}

void SensorMonitor::setLive(const QList<LiveApp> &live)
{
    if (live == m_live)
        return;
    m_live = live;
    emit liveChanged();
}

void SensorMonitor::setTodayCounts(const SensorCounts &counts)
{
    if (counts == m_todayCounts)
        return;
    m_todayCounts = counts;
    emit todayCountsChanged();
}

void SensorMonitor::setAway(const QList<EventRecord> &away)
{
    if (away == m_away)
        return;
    m_away = away;
    emit awayChanged();
}

void SensorMonitor::setNetworkAnswered(bool answered)
{
    if (answered == m_networkAnswered)
        return;
    m_networkAnswered = answered;
    emit networkAnsweredChanged();
    updateWatchingNetwork();
}

void SensorMonitor::updateWatchingNetwork()
{
    const bool watching = watchingNetwork();
    if (watching == m_watchingNetwork)
        return;
    m_watchingNetwork = watching;
    emit watchingNetworkChanged();
}

void SensorMonitor::raiseRevision()
{
    ++m_revision;
    emit revisionChanged();
}
