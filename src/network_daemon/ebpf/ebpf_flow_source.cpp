// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/ebpf_flow_source.h"

#include <cerrno>
#include <cstring>

#include <bpf/bpf.h>

#include <QSocketNotifier>
#include <QTimer>

#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/steady_seconds.h"
#include "network_daemon/process/login_defs.h"

// makeFlow marks an owner with an unnamed executable by this version, so pathOf must never find a
// path for it.
static_assert(EbpfFlowSource::UnverifiedVersion == ProgramTable::ReservedVersion,
              "the table never gives the version of an unnamed executable");

EbpfFlowSource::EbpfFlowSource(int scanIntervalMilliseconds, QString cgroupRoot, QString procRoot, QObject *parent)
    : QObject(parent)
    , m_scanIntervalMilliseconds(scanIntervalMilliseconds)
    , m_cgroupRoot(std::move(cgroupRoot))
    , m_programs(m_kernel, procRoot)
    , m_naming([this](const kivimo_executable &executable) {
        // Naming asks for the path of a socket's executable; an unknown one gives an empty
        // program.
        const ProgramTable::Entry *known = m_programs.find(executable);
        return known ? known->path : QString();
    })
    , m_finished(m_kernel)
    , m_start(m_kernel, m_programs, m_listing, procRoot)
    , m_older(m_kernel, m_programs, m_listing, procRoot)
{
}

EbpfFlowSource::~EbpfFlowSource()
{
    // Releases the timer, notifier, kernel objects and listing before the members go.
    stop();
}

std::optional<QString> EbpfFlowSource::start(FlowHandler &handler)
{
    // A second start first undoes the first.
    stop();
    // Each step runs only while the ones before succeeded; on the first error stop closes whatever
    // was opened and that text is returned.
    std::optional<QString> error = m_kernel.load();
    if (!error) {
        m_start.seed();
        error = m_kernel.attach(m_cgroupRoot);
    }
    if (!error)
        error = m_kernel.openRings(&EbpfFlowSource::onEvent, this);
    if (error) {
        stop();
        return error;
    }
    m_listing.open();
    // Until the handler is set, closeFlow reports nothing.
    m_handler = &handler;
    m_naming.setFirstRegularUid(readFirstRegularUid());
    m_losses.restart(monotonicSeconds());
    m_start.adopt();
    m_start.dropUnopened(m_removed);

    // The notifier runs readEvents when the events descriptor has data; the timer polls each
    // interval, and the first poll runs at once rather than after one interval.
    m_notifier = new QSocketNotifier(m_kernel.eventsDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EbpfFlowSource::readEvents);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &EbpfFlowSource::poll);
    m_timer->start(m_scanIntervalMilliseconds);
    poll();
    return std::nullopt;
}

void EbpfFlowSource::stop()
{
    // Timer and notifier go first, so their callbacks cannot run while the kernel side closes.
    delete m_timer;
    m_timer = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    m_kernel.close();
    m_listing.close();
    m_handler = nullptr;
    m_losses = {};
    m_removed.clear();
    m_start.clear();
    m_finished.clear();
}

int EbpfFlowSource::onEvent(void *context, void *data, size_t size)
{
    // Returns 0 for every event, so consuming the ring goes on with the next record.
    static_cast<EbpfFlowSource *>(context)->handleEvent(static_cast<const char *>(data), size);
    return 0;
}

void EbpfFlowSource::readEvents()
{
    if (!m_kernel.ringsOpen())
        return;
    m_kernel.consume();
    // A finished event only sets a flag while the ring is consumed; the finished records are read
    // and taken afterwards, outside the ring callback.
    if (m_finishedWaiting && m_kernel.maps()) {
        m_finishedWaiting = false;
        takeFinished(m_finished.read());
    }
}

void EbpfFlowSource::handleEvent(const char *data, size_t size)
{
    quint32 kind = 0;
    // Records shorter than their kind's struct are dropped; each is copied out rather than read in
    // place from the ring.
    if (size < sizeof kind)
        return;
    std::memcpy(&kind, data, sizeof kind);
    if (kind == KIVIMO_EVENT_PROGRAM && size >= sizeof(kivimo_program_event)) {
        kivimo_program_event event;
        std::memcpy(&event, data, sizeof event);
        m_programs.announced(event);
    } else if (kind == KIVIMO_EVENT_PROCESS && size >= sizeof(kivimo_process_event)) {
        kivimo_process_event event;
        std::memcpy(&event, data, sizeof event);
        m_programs.announced(event);
    } else if (kind == KIVIMO_EVENT_DNS || kind == KIVIMO_EVENT_HELLO || kind == KIVIMO_EVENT_QUERY) {
        // DNS, hello and query events go to naming with the time they arrived.
        m_naming.capture(data, size, monotonicSeconds());
    } else if (kind == KIVIMO_EVENT_FINISHED) {
        m_finishedWaiting = true;
    }
}

QSet<quint64> EbpfFlowSource::takeFinished(const FlowRecords &records)
{
    if (!m_kernel.maps() || !m_kernel.ringsOpen())
        return {};
    // A socket's program was announced before its counts were final, but
    // perhaps after the ring was last read.
    m_kernel.consume();
    // The predicate tells take whether a flow's executable is known; each flow taken is closed and
    // dropped from m_start, and the cookies taken come back so poll leaves them out of the live
    // flows.
    return m_finished.take(
        records, [this](const kivimo_executable &executable) { return m_programs.find(executable) != nullptr; },
        [this](quint64 cookie, const kivimo_flow &final) {
            closeFlow(cookie, final);
            m_start.forget(cookie);
        },
        m_removed);
}

void EbpfFlowSource::closeFlow(quint64 cookie, const kivimo_flow &final)
{
    if (!m_handler)
        return;
    // Kernel counts are unsigned; any above qint64's maximum are clamped to it.
    const qint64 finalIn = reportedCount(final.bytes_in);
    const qint64 finalOut = reportedCount(final.bytes_out);
    // When the book had the flow open, close reports it; otherwise it is reported once here.
    if (m_flows.close(*m_handler, cookie, FlowBook::Counts{finalIn, finalOut}))
        return;
    // Born and gone between two scans: nothing was reported yet.
    if (finalIn + finalOut == 0)
        return;
    // A flow the book already closed keeps its recorded details; otherwise they are built from the
    // final record.
    const FilterFlow *closed = m_flows.closedFlow(cookie);
    const FilterFlow flow = closed ? *closed : makeFlow(cookie, final);
    m_handler->handleReport(FilterReport{&flow, FilterReportEvent::FlowClosed, finalIn, finalOut});
}

void EbpfFlowSource::poll()
{
    if (!m_handler || !m_kernel.maps())
        return;
    readEvents();
    // Checked again because readEvents calls into the handler, and stop clears it.
    if (!m_handler)
        return;
    m_flows.beginScan();
    const FlowRecords listed = readFlows(m_kernel.flowsMap());
    // Finished flows are taken before the live ones are chosen, so a flow closed in this scan is
    // not also reported as live.
    const QSet<quint64> finished = takeFinished(listed);
    m_marks = marksOf(listed, finished);
    const FlowRecords live = liveRecords(listed, finished);
    // Flushed after liveRecords, which notes the charges of the records it deleted.
    m_removed.flush(m_kernel.maps());
    m_losses.reportBytes(LossReport::read(m_kernel.maps()), *m_handler);
    // The time is read after the kernel work; losses, use times and pruning all use it.
    const double now = monotonicSeconds();
    if (m_losses.due(now))
        reportLosses();
    reportLive(live, now);
    forgetGone(live, now);
}

FlowRecords EbpfFlowSource::liveRecords(const FlowRecords &listed, const QSet<quint64> &finished)
{
    const int map = m_kernel.flowsMap();
    const QSet<quint64> goneParents = ReleasedSockets::goneParents(listed, map);
    m_released.beginScan();
    // The unowned sockets, with the charge of their records.
    QHash<quint64, quint32> unowned;
    FlowRecords records;
    for (const auto &[key, record] : listed) {
        // Flows taken as finished in this scan were closed already.
        if (finished.contains(key))
            continue;
        if (record.flags & KIVIMO_FLOW_FINISHED) {
            // Final, and waiting for its program's name: a flow reported
            // before stays open meanwhile, so that the book does not close it
            // and its final counts then come on top of that.
            if (m_flows.contains(key))
                records.emplace_back(key, record);
            continue;
        }
        // A released socket is deleted from the kernel map only once waitedOut agrees, and its
        // charge goes to m_removed only when the delete succeeds.
        if (ReleasedSockets::ending(record, goneParents) && m_released.waitedOut(key, record, m_flows.scan())
            && bpf_map_delete_elem(map, &key) == 0)
            m_removed.note(record.charged);
        // Sockets that never moved bytes are skipped unless the book already has them, so idle
        // sockets make no flows.
        if (record.bytes_in + record.bytes_out == 0 && !m_flows.contains(key))
            continue;
        const quint64 socket = socketOf(key, record);
        // Sockets m_older wants, not closed in the book and unknown to m_start are gathered and
        // adopted in one call per scan.
        if (m_older.wanted(socket, record) && !m_flows.isClosed(key) && !m_start.contains(socket))
            unowned.insert(socket, record.charged);
        records.emplace_back(key, record);
    }
    if (!unowned.isEmpty())
        m_older.adopt(unowned, m_removed);
    return records;
}

void EbpfFlowSource::reportLive(const FlowRecords &records, double now)
{
    for (const auto &[cookie, record] : records) {
        // A program is in use while its flows are.
        if (record.flags & KIVIMO_FLOW_OWNED)
            m_programs.table().find(ProgramTable::Identity{record.executable.inode, record.executable.device}, now);
        // A socket sending after its final count keeps its owner.
        m_flows.seen(*m_handler, cookie, {reportedCount(record.bytes_in), reportedCount(record.bytes_out)},
                     [&] { return makeFlow(cookie, record); });
    }
    // Ends the scan only after each live record has been seen.
    m_flows.endScan(*m_handler);
}

void EbpfFlowSource::forgetGone(const FlowRecords &records, double now)
{
    // Pruning runs after reporting, so executables used in this scan carry the fresh time.
    m_naming.prune(now);
    m_programs.table().prune(now);
    m_programs.unmarkForgotten();
    QSet<quint64> sockets;
    for (const auto &[cookie, record] : records)
        sockets.insert(socketOf(cookie, record));
    // Owners of sockets no longer listed are dropped from m_older.
    m_older.keepOnly(sockets);
    m_released.endScan();
}

FilterFlow EbpfFlowSource::makeFlow(quint64 cookie, const kivimo_flow &record)
{
    FilterFlow flow;
    // The identifier is the cookie's eight bytes in this machine's byte order.
    flow.identifier = QByteArray(reinterpret_cast<const char *>(&cookie), sizeof cookie);
    QString program;
    if (record.flags & KIVIMO_FLOW_OWNED) {
        // The executable that created the socket, never what its pid runs
        // by now; one the kernel had no file for (a kernel thread) is
        // looked up by pid.
        quint32 version = 0;
        // An announcement the ring had no room for: the process may still
        // run the same file.
        if (!m_programs.find(record.executable))
            m_programs.note(record.tgid, record.executable, {});
        // Looked up again, since the note above may or may not have named it.
        if (const ProgramTable::Entry *executable = m_programs.find(record.executable)) {
            version = executable->version;
            program = executable->path;
        } else if (record.executable.inode != 0 || record.executable.device != 0) {
            version = UnverifiedVersion;
        }
        flow.sourceAppAuditToken = auditTokenForPid(record.tgid, version);
        flow.ownerUid = record.uid;
    } else {
        // Sockets not owned when made take the owner m_older found, else the one m_start found,
        // else none.
        adoptedOwner(socketOf(cookie, record), flow, program);
    }
    if (record.flags & KIVIMO_FLOW_HAS_REMOTE)
        flow.remoteAddress = addressText(record.remote_family, record.remote);
    flow.remoteHostname =
        m_naming.nameFor(cookie, flow.ownerUid.value_or(UnknownUid), program, flow.remoteAddress, monotonicSeconds());
    return flow;
}

void EbpfFlowSource::adoptedOwner(quint64 socket, FilterFlow &flow, QString &program) const
{
    const SocketOwner *owner = m_older.ownerOf(socket);
    if (!owner)
        owner = m_start.ownerOf(socket);
    if (!owner)
        return;
    flow.sourceAppAuditToken = auditTokenForPid(owner->pid, owner->version);
    flow.ownerUid = owner->uid;
    // A version the table no longer holds gives an empty program.
    program = m_programs.table().pathOf(owner->version).value_or(QString());
}

qsizetype EbpfFlowSource::kernelFlowCount() const
{
    // Counts by reading the whole map; 0 when the maps are not loaded.
    return m_kernel.maps() ? qsizetype(readFlows(m_kernel.flowsMap()).size()) : 0;
}

quint64 EbpfFlowSource::lostSockets() const
{
    return LossReport::read(m_kernel.maps()).sockets;
}

void EbpfFlowSource::reportLosses()
{
    m_losses.logLosses(lostSockets(), monotonicSeconds());
}

std::optional<QString> EbpfFlowSource::programPath(quint32 pid, quint32 version, int &error) const
{
    // Version 0 asks /proc for what the pid runs now; any other answers from the table, with ESRCH
    // when it is forgotten, as it always is for UnverifiedVersion.
    if (version == 0)
        return Counter::procPath(pid, error);
    std::optional<QString> path = m_programs.table().pathOf(version);
    if (!path)
        error = ESRCH;
    return path;
}
