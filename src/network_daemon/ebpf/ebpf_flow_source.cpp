// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/ebpf_flow_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "flows.skel.h"
#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/process/cgroup_root.h"
#include "network_daemon/naming/client_hello.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/naming/dns_answer.h"
#include "network_daemon/process/login_defs.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/counting/socket_owners.h"
#include "platform/log.h"

namespace {

// A TCP socket its program closed is handed over when its FIN has gone out;
// one whose peer never answers is handed over from here after this long.
constexpr quint64 ReleasedScansBeforeClosed = 40;
// Reads of the map a final record waits for its program to be named.
constexpr int UnnamedFinishedWaits = 2;
constexpr quint32 TcpListen = 10;
constexpr quint32 AllStates = 0xfff;
constexpr qsizetype MaxServerNames = 10000;
// The sockets open at start whose owners are kept until they close.
constexpr qsizetype MaxStartSockets = 65536;
// Descriptors of one user's processes read a scan to find its sockets'
// owners.
constexpr qsizetype OwnerSearchDescriptors = 16384;
// Minutes in a row with losses after which the log says they persist.
constexpr int PersistentLossMinutes = 5;
static_assert(EbpfFlowSource::UnverifiedVersion == ProgramTable::ReservedVersion,
              "the table never gives the version of an unnamed executable");

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int logLibbpf(enum libbpf_print_level level, const char *format, va_list arguments)
{
    // The reason a load failed reaches the log once, through start's error;
    // the loader's own chatter only when asked for.
    if (level == LIBBPF_DEBUG || !lcNetworkExtension().isDebugEnabled())
        return 0;
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    qCDebug(lcNetworkExtension, "libbpf: %s", QByteArray(line).trimmed().constData());
    return 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error < 0 ? -error : error));
}

// The kernel's device number of a file, from stat's.
quint32 kernelDevice(dev_t device)
{
    return (quint32(major(device)) << 20) | quint32(minor(device));
}

// The executable a process runs now, as the kernel identifies it; the
// path, when asked, is read after the identity and checked against it.
bool currentExecutable(const QString &procRoot, quint32 pid, kivimo_executable &identity, QString *path)
{
    const QByteArray link = QFile::encodeName(procRoot + QStringLiteral("/%1/exe").arg(pid));
    struct stat before = {};
    if (::stat(link.constData(), &before) != 0)
        return false;
    identity = {};
    identity.inode = before.st_ino;
    identity.device = kernelDevice(before.st_dev);
    if (!path)
        return true;
    *path = QFile::symLinkTarget(QFile::decodeName(link));
    struct stat after = {};
    // An exec between the two reads would pair one file's path with the
    // other's identity.
    return !path->isEmpty() && ::stat(link.constData(), &after) == 0 && after.st_ino == before.st_ino
        && after.st_dev == before.st_dev;
}

// The path in a program record: components leaf first, empty ones at mount
// crossings.
QString joinPath(const kivimo_program_event &event)
{
    QByteArray path;
    for (quint32 i = qMin<quint32>(event.depth, KIVIMO_PATH_DEPTH); i-- > 0;) {
        const char *name = event.names[i];
        const size_t length = ::strnlen(name, KIVIMO_NAME_BYTES);
        if (length == 0)
            continue;
        path += '/';
        path.append(name, qsizetype(length));
    }
    return path.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(path);
}

// Every record of the flows map. Batches walk the map bucket by bucket,
// unlike key by key, which starts over whenever the kernel removes the key
// it stands on (thousands of times a second under short connections).
std::vector<std::pair<quint64, kivimo_flow>> readFlows(int map)
{
    constexpr __u32 BatchRecords = 512;
    std::vector<std::pair<quint64, kivimo_flow>> records;
    std::vector<quint64> keys(BatchRecords);
    std::vector<kivimo_flow> values(BatchRecords);
    quint64 from = 0;
    quint64 to = 0;
    for (bool first = true;; first = false) {
        __u32 count = BatchRecords;
        const int result =
            bpf_map_lookup_batch(map, first ? nullptr : &from, &to, keys.data(), values.data(), &count, nullptr);
        const int error = errno;
        for (__u32 i = 0; i < count && i < BatchRecords; ++i)
            records.emplace_back(keys[i], values[i]);
        if (result != 0 && error != ENOENT && first) {
            // No batches (an old kernel): key by key, bounded.
            records.clear();
            quint64 key = 0;
            const quint64 *previous = nullptr;
            for (int guard = 0; guard < 4 * 65536 && bpf_map_get_next_key(map, previous, &key) == 0; ++guard) {
                previous = &key;
                kivimo_flow record;
                if (bpf_map_lookup_elem(map, &key, &record) == 0)
                    records.emplace_back(key, record);
            }
            return records;
        }
        if (result != 0)
            return records;
        from = to;
    }
}

} // namespace

EbpfFlowSource::EbpfFlowSource(int scanIntervalMilliseconds, QString cgroupRoot, QString procRoot, QObject *parent)
    : QObject(parent)
    , m_scanIntervalMilliseconds(scanIntervalMilliseconds)
    , m_cgroupRoot(std::move(cgroupRoot))
    , m_procRoot(std::move(procRoot))
    , m_paths(m_procRoot)
{
}

EbpfFlowSource::~EbpfFlowSource()
{
    stop();
}

std::optional<QString> EbpfFlowSource::start(FlowHandler &handler)
{
    stop();
    libbpf_set_print(logLibbpf);
    m_skeleton = kivimo_flows::open();
    if (!m_skeleton)
        return QStringLiteral("can't open the eBPF programs: %1").arg(errorText(errno));
    // What each CPU takes ahead of a user's share: all of them together a
    // sixteenth of it at most.
    const int cpus = std::max(1, libbpf_num_possible_cpus());
    m_skeleton->rodata->credit_batch = __u32(std::clamp(KIVIMO_FLOW_SHARE / (16 * cpus), 1, 64));
    if (const int error = kivimo_flows::load(m_skeleton)) {
        stop();
        return QStringLiteral("can't load the eBPF programs: %1").arg(errorText(error));
    }
    // Loading parsed the kernel's whole type information, megabytes the
    // daemon never needs again: give them back.
    ::malloc_trim(0);
    seedInherited();
    if (std::optional<QString> error = attach()) {
        stop();
        return error;
    }
    m_ring = ring_buffer__new(bpf_map__fd(m_skeleton->maps.events), &EbpfFlowSource::onEvent, this, nullptr);
    if (m_ring
        && ring_buffer__add(m_ring, bpf_map__fd(m_skeleton->maps.captures), &EbpfFlowSource::onEvent, this) != 0) {
        ring_buffer__free(m_ring);
        m_ring = nullptr;
    }
    if (!m_ring) {
        const int error = errno;
        stop();
        return QStringLiteral("can't read the eBPF ring buffer: %1").arg(errorText(error));
    }
    m_diagSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_diagSocket >= 0) {
        timeval timeout{1, 0};
        ::setsockopt(m_diagSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    m_handler = &handler;
    m_overflowIdentifier = overflowIdentifier();
    m_firstRegularUid = readFirstRegularUid();
    m_lossesLoggedAt = monotonicSeconds();
    adoptAtStart();
    dropUnopenedInherited();

    m_notifier = new QSocketNotifier(ring_buffer__epoll_fd(m_ring), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EbpfFlowSource::readEvents);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &EbpfFlowSource::poll);
    m_timer->start(m_scanIntervalMilliseconds);
    poll();
    return std::nullopt;
}

std::optional<QString> EbpfFlowSource::attach()
{
    QString root = m_cgroupRoot;
    if (root.isEmpty()) {
        const CgroupRoot found = findOrMountCgroup2(QStringLiteral("/run/kivimo/cgroup2"));
        if (found.path.isEmpty())
            return found.error;
        root = found.path;
    }
    m_cgroupFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_cgroupFd < 0)
        return QStringLiteral("can't open the cgroup root %1 for eBPF: %2").arg(root, errorText(errno));

    const struct
    {
        bpf_program *program;
        bpf_link **link;
    } programs[] = {
        {m_skeleton->progs.sock_create, &m_skeleton->links.sock_create},
        {m_skeleton->progs.sock_release, &m_skeleton->links.sock_release},
        {m_skeleton->progs.skb_ingress, &m_skeleton->links.skb_ingress},
        {m_skeleton->progs.skb_egress, &m_skeleton->links.skb_egress},
    };
    for (const auto &entry : programs) {
        // Links leave with the daemon: a crash leaves no program behind.
        *entry.link = bpf_program__attach_cgroup(entry.program, m_cgroupFd);
        if (!*entry.link) {
            const int error = errno;
            *entry.link = nullptr;
            return QStringLiteral("can't attach the eBPF program %1 to the cgroup root %2: %3")
                .arg(QString::fromLatin1(bpf_program__name(entry.program)), root, errorText(error));
        }
    }
    return std::nullopt;
}

void EbpfFlowSource::stop()
{
    delete m_timer;
    m_timer = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_ring)
        ring_buffer__free(m_ring);
    m_ring = nullptr;
    if (m_skeleton)
        kivimo_flows::destroy(m_skeleton);
    m_skeleton = nullptr;
    if (m_cgroupFd >= 0)
        ::close(m_cgroupFd);
    m_cgroupFd = -1;
    if (m_diagSocket >= 0)
        ::close(m_diagSocket);
    m_diagSocket = -1;
    m_handler = nullptr;
    m_overflowOpen = false;
    m_overflowReported = {};
    m_lossesLogged = 0;
    m_lossMinutes = 0;
    m_removed.clear();
    m_removedChanged.clear();
    m_startSockets.clear();
    m_finishedRead.clear();
}

quint64 EbpfFlowSource::socketOf(quint64 key, const kivimo_flow &record)
{
    return (record.flags & KIVIMO_FLOW_PART) ? record.socket : key;
}

QByteArray EbpfFlowSource::overflowIdentifier()
{
    return QByteArrayLiteral("overflow");
}

int EbpfFlowSource::onEvent(void *context, void *data, size_t size)
{
    static_cast<EbpfFlowSource *>(context)->handleEvent(static_cast<const char *>(data), size);
    return 0;
}

void EbpfFlowSource::readEvents()
{
    if (!m_ring)
        return;
    ring_buffer__consume(m_ring);
    if (m_finishedWaiting && m_skeleton) {
        m_finishedWaiting = false;
        takeFinished(readFinished());
    }
}

std::vector<std::pair<quint64, kivimo_flow>> EbpfFlowSource::readFinished()
{
    const int flows = bpf_map__fd(m_skeleton->maps.flows);
    const int cpus = libbpf_num_possible_cpus();
    std::vector<kivimo_finished_list> lists(size_t(qMax(cpus, 1)));
    const __u32 zero = 0;
    if (cpus <= 0 || bpf_map_lookup_elem(bpf_map__fd(m_skeleton->maps.finished_keys), &zero, lists.data()) != 0)
        return readFlows(flows);
    const bool first = m_finishedRead.size() != lists.size();
    m_finishedRead.resize(lists.size());
    std::vector<quint64> keys;
    bool overrun = false;
    for (size_t cpu = 0; cpu < lists.size(); ++cpu) {
        const quint64 written = lists[cpu].written;
        quint64 &read = m_finishedRead[cpu];
        if (first || written < read)
            read = written;
        // Keys written over before this read: which records they were is
        // lost, so all are read.
        if (written - read > KIVIMO_FINISHED_SLOTS)
            overrun = true;
        for (; read < written; ++read)
            keys.push_back(lists[cpu].keys[read % KIVIMO_FINISHED_SLOTS]);
    }
    if (overrun || first)
        return readFlows(flows);
    // A key may be listed twice (its slot written again while it was being
    // copied): its counts are handed over once. One whose record a scan
    // took since is not found.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::pair<quint64, kivimo_flow>> records;
    records.reserve(keys.size());
    for (const quint64 key : keys) {
        kivimo_flow record;
        if (bpf_map_lookup_elem(flows, &key, &record) == 0 && (record.flags & KIVIMO_FLOW_FINISHED))
            records.emplace_back(key, record);
    }
    return records;
}

QSet<quint64> EbpfFlowSource::takeFinished(const std::vector<std::pair<quint64, kivimo_flow>> &records)
{
    if (!m_skeleton || !m_ring)
        return {};
    m_recordsExamined += records.size();
    // A socket's program was announced before its counts were final, but
    // perhaps after the ring was last read.
    ring_buffer__consume(m_ring);
    // The sockets whose own records are not final: the records of their
    // other UDP remotes are not final either.
    QSet<quint64> open;
    for (const auto &[cookie, record] : records) {
        if (!(record.flags & (KIVIMO_FLOW_FINISHED | KIVIMO_FLOW_PART)))
            open.insert(cookie);
    }
    std::vector<quint64> finished;
    std::vector<quint32> charges;
    for (const auto &[cookie, record] : records) {
        const bool partDone = (record.flags & KIVIMO_FLOW_PART) && !open.contains(record.socket);
        if (!(record.flags & KIVIMO_FLOW_FINISHED) && !partDone)
            continue;
        // An announcement still on its way (another CPU was writing the one
        // before it) is waited for, a little.
        if ((record.flags & KIVIMO_FLOW_OWNED) && record.executable.inode != 0 && !executableOf(record.executable)
            && m_unnamedFinished[cookie]++ < UnnamedFinishedWaits)
            continue;
        m_unnamedFinished.remove(cookie);
        closeFlow(cookie, record);
        m_startSockets.remove(cookie);
        finished.push_back(cookie);
        charges.push_back(record.charged);
    }
    if (finished.empty())
        return {};
    const int map = bpf_map__fd(m_skeleton->maps.flows);
    // One call for all of them; a key that is gone stops a batch, so the
    // rest goes on after it. Only a removal frees its charge's room.
    std::vector<bool> removed(finished.size(), true);
    for (size_t from = 0; from < finished.size();) {
        __u32 count = __u32(finished.size() - from);
        const int result = bpf_map_delete_batch(map, finished.data() + from, &count, nullptr);
        if (result == 0)
            break;
        if (count == 0 && errno != ENOENT) {
            // No batches (an old kernel): key by key.
            for (size_t i = from; i < finished.size(); ++i)
                removed[i] = bpf_map_delete_elem(map, &finished[i]) == 0;
            break;
        }
        if (from + count < finished.size())
            removed[from + count] = false;
        from += size_t(count) + 1;
    }
    for (size_t i = 0; i < finished.size(); ++i) {
        if (removed[i])
            noteRemoved(charges[i]);
    }
    flushRemoved();
    return QSet<quint64>(finished.begin(), finished.end());
}

void EbpfFlowSource::noteRemoved(quint32 charge)
{
    ++m_removed[charge];
    m_removedChanged.insert(charge);
}

void EbpfFlowSource::flushRemoved()
{
    if (!m_skeleton)
        return;
    const int slotted = bpf_map__fd(m_skeleton->maps.removed_slots);
    const int hashed = bpf_map__fd(m_skeleton->maps.removed_records);
    for (const quint32 charge : std::as_const(m_removedChanged)) {
        const __u64 removed = m_removed.value(charge);
        const __u32 slot = kivimo_charge_slot(charge);
        if (slot < KIVIMO_CHARGE_SLOTS)
            bpf_map_update_elem(slotted, &slot, &removed, BPF_ANY);
        else
            bpf_map_update_elem(hashed, &charge, &removed, BPF_ANY);
    }
    m_removedChanged.clear();
}

void EbpfFlowSource::handleEvent(const char *data, size_t size)
{
    quint32 kind = 0;
    if (size < sizeof kind)
        return;
    std::memcpy(&kind, data, sizeof kind);
    if (kind == KIVIMO_EVENT_PROGRAM && size >= sizeof(kivimo_program_event)) {
        kivimo_program_event event;
        std::memcpy(&event, data, sizeof event);
        noteExecutable(event.tgid, event.executable, event.incomplete ? QString() : joinPath(event),
                       event.incomplete ? 0 : event.mount_namespace);
    } else if (kind == KIVIMO_EVENT_PROCESS && size >= sizeof(kivimo_process_event)) {
        kivimo_process_event event;
        std::memcpy(&event, data, sizeof event);
        if (!executableOf(event.executable))
            noteExecutable(event.tgid, event.executable, {});
    } else if (kind == KIVIMO_EVENT_DNS || kind == KIVIMO_EVENT_HELLO || kind == KIVIMO_EVENT_QUERY) {
        nameHosts(data, size);
    } else if (kind == KIVIMO_EVENT_FINISHED) {
        m_finishedWaiting = true;
    }
}

void EbpfFlowSource::noteExecutable(quint32 tgid, const kivimo_executable &executable, QString path,
                                    quint32 mountNamespace)
{
    if (executable.inode == 0 && executable.device == 0)
        return;
    const bool readHere = path.isEmpty();
    if (readHere) {
        // The kernel could not spell the path, or it was forgotten here: the
        // process is most likely still there, as it is creating a socket,
        // but perhaps running another file by now. The inode is compared
        // here, the device where the path is verified below (some file
        // systems show stat another device number than the kernel's own).
        kivimo_executable current;
        if (!currentExecutable(m_procRoot, tgid, current, &path) || current.inode != executable.inode)
            return;
        ++m_pathsRead;
    }
    // A path in another mount namespace than init's may be a pose.
    path = m_paths.verified(tgid, executable.inode, executable.device, path, mountNamespace);
    m_programs.note(ProgramTable::Identity{executable.inode, executable.device}, path, monotonicSeconds());
    if (readHere)
        markPathKnown(executable);
    unmarkForgotten();
}

const EbpfFlowSource::Executable *EbpfFlowSource::executableOf(const kivimo_executable &executable)
{
    return m_programs.find(ProgramTable::Identity{executable.inode, executable.device}, monotonicSeconds());
}

void EbpfFlowSource::markPathKnown(const kivimo_executable &executable)
{
    if (!m_skeleton)
        return;
    kivimo_executable key = {};
    key.inode = executable.inode;
    key.device = executable.device;
    const __u8 sent = 1;
    bpf_map_update_elem(bpf_map__fd(m_skeleton->maps.executables), &key, &sent, BPF_ANY);
}

void EbpfFlowSource::unmarkForgotten()
{
    const QList<ProgramTable::Identity> forgotten = m_programs.takeForgotten();
    if (!m_skeleton)
        return;
    const int map = bpf_map__fd(m_skeleton->maps.executables);
    for (const ProgramTable::Identity &identity : forgotten) {
        kivimo_executable key = {};
        key.inode = identity.inode;
        key.device = identity.device;
        bpf_map_delete_elem(map, &key);
    }
}

quint32 EbpfFlowSource::currentVersion(quint32 pid, kivimo_executable *identity)
{
    kivimo_executable current;
    QString path;
    if (!currentExecutable(m_procRoot, pid, current, &path))
        return 0;
    noteExecutable(pid, current, path);
    if (identity)
        *identity = current;
    const Executable *known = executableOf(current);
    return known ? known->version : 0;
}

void EbpfFlowSource::nameHosts(const char *data, size_t size)
{
    if (size < offsetof(kivimo_capture_event, data))
        return;
    kivimo_capture_event header;
    std::memcpy(&header, data, offsetof(kivimo_capture_event, data));
    const char *payload = data + offsetof(kivimo_capture_event, data);
    const qsizetype length = qsizetype(qMin<size_t>(header.length, size - offsetof(kivimo_capture_event, data)));
    if (header.kind == KIVIMO_EVENT_HELLO) {
        if (std::optional<QString> name = clientHelloServerName(payload, length)) {
            if (m_serverNames.size() >= MaxServerNames)
                m_serverNames.clear();
            m_serverNames.insert(header.cookie, *name);
        }
        return;
    }
    // Only the socket's own queries were captured. A flow is named from the
    // answers its own program got, or the system resolver's (a system
    // account's), which another user cannot send.
    if (!(header.flags & KIVIMO_FLOW_OWNED))
        return;
    // UDP carries one message; TCP puts each behind its length.
    QList<QByteArrayView> messages{QByteArrayView(payload, length)};
    if (header.protocol == IPPROTO_TCP)
        messages = splitDnsStream(payload, length).value_or(QList<QByteArrayView>());
    for (const QByteArrayView message : std::as_const(messages)) {
        const std::optional<DnsQuestion> question = parseDnsQuestion(message.data(), message.size());
        if (!question)
            continue;
        if (header.kind == KIVIMO_EVENT_QUERY) {
            m_queries.add(header.uid, header.cookie, *question);
            continue;
        }
        // An answer with the query's id but another question (a server
        // answering what it was not asked) names nothing.
        if (!m_queries.answer(header.cookie, *question))
            continue;
        const std::optional<QList<DnsAddressName>> answers = parseDnsAnswer(message.data(), message.size());
        if (!answers || answers->isEmpty())
            continue;
        const Executable *executable = executableOf(header.executable);
        m_names.add(header.uid, executable ? executable->path : QString(), *answers, monotonicSeconds(),
                    header.uid < m_firstRegularUid);
    }
}

qsizetype EbpfFlowSource::kernelFlowCount() const
{
    return m_skeleton ? qsizetype(readFlows(bpf_map__fd(m_skeleton->maps.flows)).size()) : 0;
}

std::optional<QString> EbpfFlowSource::programPath(quint32 pid, quint32 version, int &error) const
{
    if (version == 0)
        return Counter::procPath(pid, error);
    std::optional<QString> path = m_programs.pathOf(version);
    if (!path)
        error = ESRCH;
    return path;
}

FilterFlow EbpfFlowSource::makeFlow(quint64 cookie, const kivimo_flow &record)
{
    FilterFlow flow;
    flow.identifier = QByteArray(reinterpret_cast<const char *>(&cookie), sizeof cookie);
    QString program;
    if (record.flags & KIVIMO_FLOW_OWNED) {
        // The executable that created the socket, never what its pid runs
        // by now; one the kernel had no file for (a kernel thread) is
        // looked up by pid.
        quint32 version = 0;
        // An announcement the ring had no room for: the process may still
        // run the same file.
        if (!executableOf(record.executable))
            noteExecutable(record.tgid, record.executable, {});
        if (const Executable *executable = executableOf(record.executable)) {
            version = executable->version;
            program = executable->path;
        } else if (record.executable.inode != 0 || record.executable.device != 0) {
            version = UnverifiedVersion;
        }
        flow.sourceAppAuditToken = auditTokenForPid(record.tgid, version);
        flow.ownerUid = record.uid;
    } else if (const auto adopted = m_adopted.constFind(socketOf(cookie, record)); adopted != m_adopted.constEnd()) {
        flow.sourceAppAuditToken = auditTokenForPid(adopted->pid, adopted->version);
        flow.ownerUid = adopted->uid;
        program = m_programs.pathOf(adopted->version).value_or(QString());
    } else if (const auto older = m_startSockets.constFind(socketOf(cookie, record));
               older != m_startSockets.constEnd()) {
        flow.sourceAppAuditToken = auditTokenForPid(older->pid, older->version);
        flow.ownerUid = older->uid;
        program = m_programs.pathOf(older->version).value_or(QString());
    }
    if (record.flags & KIVIMO_FLOW_HAS_REMOTE)
        flow.remoteAddress = addressText(record.remote_family, record.remote);
    // The name the program itself looked up for the address, else one any
    // program did, else the name it gave TLS.
    flow.remoteHostname =
        m_names.nameFor(flow.ownerUid.value_or(UnknownUid), program, flow.remoteAddress, monotonicSeconds());
    const QString serverName = m_serverNames.take(cookie);
    if (flow.remoteHostname.isEmpty())
        flow.remoteHostname = serverName;
    return flow;
}

void EbpfFlowSource::closeFlow(quint64 cookie, const kivimo_flow &final)
{
    if (!m_handler)
        return;
    const qint64 finalIn = reportedCount(final.bytes_in);
    const qint64 finalOut = reportedCount(final.bytes_out);
    if (m_flows.close(*m_handler, cookie, FlowBook::Counts{finalIn, finalOut}))
        return;
    // Born and gone between two scans: nothing was reported yet.
    if (finalIn + finalOut == 0)
        return;
    const FilterFlow *closed = m_flows.closedFlow(cookie);
    const FilterFlow flow = closed ? *closed : makeFlow(cookie, final);
    m_handler->handleReport(FilterReport{&flow, FilterReportEvent::FlowClosed, finalIn, finalOut});
}

void EbpfFlowSource::poll()
{
    if (!m_handler || !m_skeleton)
        return;
    readEvents();
    if (!m_handler)
        return;
    m_flows.beginScan();

    const int map = bpf_map__fd(m_skeleton->maps.flows);
    QSet<quint64> unowned;
    QHash<quint64, quint32> charges;
    std::vector<std::pair<quint64, kivimo_flow>> records;
    const std::vector<std::pair<quint64, kivimo_flow>> listed = readFlows(map);
    const QSet<quint64> finished = takeFinished(listed);
    noteMarks(listed, finished);
    // The MPTCP sockets with subflows whose own records are gone: a subflow
    // outliving its socket's record by long ends like a released socket.
    QSet<quint64> goneParents;
    for (const auto &[key, record] : listed) {
        if (record.flags & KIVIMO_FLOW_SUBFLOW)
            goneParents.insert(record.socket);
    }
    for (auto it = goneParents.begin(); it != goneParents.end();) {
        kivimo_flow parent;
        it = bpf_map_lookup_elem(map, &*it, &parent) == 0 ? goneParents.erase(it) : std::next(it);
    }
    QSet<quint64> ending;
    for (const auto &[key, record] : listed) {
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
        // Released, or a subflow whose MPTCP socket is gone: let go after a
        // while even if its end never shows (a socket that never carried a
        // byte, an MPTCP socket whose subflows hold its owner, a lost FIN).
        if ((record.flags & KIVIMO_FLOW_RELEASED)
            || ((record.flags & KIVIMO_FLOW_SUBFLOW) && goneParents.contains(record.socket))) {
            ending.insert(key);
            // A subflow still carrying bytes is not ending (a server's, whose
            // accepted MPTCP socket never had a record of its own).
            const quint64 total = record.bytes_in + record.bytes_out;
            if ((record.flags & KIVIMO_FLOW_SUBFLOW) && m_subflowTotals.value(key) != total) {
                m_subflowTotals.insert(key, total);
                m_released.remove(key);
            }
            if (!m_released.contains(key))
                m_released.insert(key, m_flows.scan());
            if (m_flows.scan() - m_released.value(key) >= ReleasedScansBeforeClosed) {
                // Reported this scan, then missed from the map: closed.
                if (bpf_map_delete_elem(map, &key) == 0)
                    noteRemoved(record.charged);
                m_released.remove(key);
            }
        }
        if (record.bytes_in + record.bytes_out == 0 && !m_flows.contains(key))
            continue;
        const quint64 socket = socketOf(key, record);
        // Socket diagnostics know TCP and UDP sockets only: those of other
        // protocols stay without program rather than be taken as gone.
        const bool diagnosable = record.protocol == IPPROTO_TCP || record.protocol == IPPROTO_UDP;
        if (!(record.flags & KIVIMO_FLOW_OWNED) && diagnosable && !m_adopted.contains(socket) && !m_flows.isClosed(key)
            && !m_adoptionTried.contains(socket) && !m_startSockets.contains(socket)) {
            unowned.insert(socket);
            charges.insert(socket, record.charged);
        }
        records.emplace_back(key, record);
    }
    if (!unowned.isEmpty())
        adoptOlderSockets(unowned, charges);
    flushRemoved();
    reportOverflow();
    const double now = monotonicSeconds();
    if (now - m_lossesLoggedAt >= LossLogSeconds)
        reportLosses();

    for (const auto &[cookie, record] : records) {
        // A program is in use while its flows are.
        if (record.flags & KIVIMO_FLOW_OWNED)
            m_programs.find(ProgramTable::Identity{record.executable.inode, record.executable.device}, now);
        // A socket sending after its final count keeps its owner.
        m_flows.seen(*m_handler, cookie, {reportedCount(record.bytes_in), reportedCount(record.bytes_out)},
                     [&] { return makeFlow(cookie, record); });
    }
    m_flows.endScan(*m_handler);
    m_names.prune(now);
    m_programs.prune(now);
    unmarkForgotten();
    QSet<quint64> sockets;
    for (const auto &[cookie, record] : records)
        sockets.insert(socketOf(cookie, record));
    m_adopted.removeIf([&](const auto &entry) { return !sockets.contains(entry.key()); });
    m_adoptionTried.removeIf([&](const quint64 cookie) { return !sockets.contains(cookie); });
    m_released.removeIf([&](const auto &entry) { return !ending.contains(entry.key()); });
    m_subflowTotals.removeIf([&](const auto &entry) { return !ending.contains(entry.key()); });
}

void EbpfFlowSource::adoptOlderSockets(const QSet<quint64> &cookies, const QHash<quint64, quint32> &charges)
{
    m_adoptionTried.unite(cookies);
    if (m_diagSocket < 0)
        return;
    QHash<quint64, SocketRecord> byCookie;
    QSet<quint64> present;
    bool complete = true;
    for (const int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
        for (const int family : {AF_INET, AF_INET6}) {
            const std::optional<std::vector<SocketRecord>> sockets =
                dumpSockets(m_diagSocket, m_diagSequence, family, protocol, AllStates, false);
            if (!sockets) {
                complete = false;
                continue;
            }
            for (const SocketRecord &socket : *sockets) {
                if (!cookies.contains(socket.cookie))
                    continue;
                present.insert(socket.cookie);
                if (socket.inode != 0)
                    byCookie.insert(socket.cookie, socket);
            }
        }
    }
    // A socket the kernel no longer has sent its last bytes after it was
    // released (an older socket, whose end the programs could not follow):
    // its record would never be removed. Its counts are reported this scan,
    // and its absence from the map closes it.
    if (complete) {
        const int map = bpf_map__fd(m_skeleton->maps.flows);
        for (const quint64 cookie : cookies) {
            if (!present.contains(cookie) && bpf_map_delete_elem(map, &cookie) == 0)
                noteRemoved(charges.value(cookie, KIVIMO_CHARGE_UNOWNED));
        }
    }
    // Searched among the processes of each socket's user, a bounded number
    // of descriptors a scan: descriptors one user hoards (or a socket in
    // flight that no process holds) cost the daemon little, and cost the
    // other users' sockets nothing.
    QHash<quint64, quint32> uidOfInode;
    for (const SocketRecord &socket : std::as_const(byCookie))
        uidOfInode.insert(socket.inode, socket.uid);
    const QHash<quint64, quint32> owners = findSocketOwnersByUser(m_procRoot, uidOfInode, OwnerSearchDescriptors);
    for (auto it = byCookie.cbegin(); it != byCookie.cend(); ++it) {
        const auto owner = owners.constFind(it->inode);
        if (owner != owners.constEnd())
            m_adopted.insert(it.key(), Adopted{*owner, it->uid, currentVersion(*owner)});
    }
}

void EbpfFlowSource::seedInherited()
{
    m_seeded.clear();
    const int flows = bpf_map__fd(m_skeleton->maps.flows);
    const __u32 slot = kivimo_charge_slot(KIVIMO_CHARGE_UNOWNED);
    __u64 made = 0;
    bpf_map_lookup_elem(bpf_map__fd(m_skeleton->maps.charged_slots), &slot, &made);
    for (const SocketMarks &marks : std::as_const(m_inherited)) {
        if (m_seeded.size() >= KIVIMO_FLOW_SHARE)
            break;
        // No owner: the socket is owned as every socket open at start is.
        kivimo_flow record = {};
        record.protocol = IPPROTO_TCP;
        record.flags = marks.flags & (KIVIMO_FLOW_RECEIVED_SEQUENCE | KIVIMO_FLOW_SENT_SEQUENCE);
        record.received_end = marks.receivedEnd;
        record.sent_end = marks.sentEnd;
        record.charged = KIVIMO_CHARGE_UNOWNED;
        if (marks.cookie >> 63 || record.flags == 0
            || bpf_map_update_elem(flows, &marks.cookie, &record, BPF_NOEXIST) != 0)
            continue;
        m_seeded.insert(marks.cookie);
        ++made;
    }
    // The programs are not attached yet: nothing else writes this.
    bpf_map_update_elem(bpf_map__fd(m_skeleton->maps.charged_slots), &slot, &made, BPF_ANY);
    m_inherited.clear();
}

void EbpfFlowSource::dropUnopenedInherited()
{
    // Without the list of open sockets (or a partial one), they stay: a
    // seeded record that never carries a byte costs a record, nothing more.
    if (m_diagSocket < 0 || m_startSockets.size() >= MaxStartSockets)
        return;
    const int flows = bpf_map__fd(m_skeleton->maps.flows);
    for (const quint64 cookie : std::as_const(m_seeded)) {
        kivimo_flow record;
        if (m_startSockets.contains(cookie) || bpf_map_lookup_elem(flows, &cookie, &record) != 0
            || record.bytes_in + record.bytes_out != 0)
            continue;
        if (bpf_map_delete_elem(flows, &cookie) == 0)
            noteRemoved(record.charged);
    }
    flushRemoved();
    m_seeded.clear();
}

void EbpfFlowSource::noteMarks(const std::vector<std::pair<quint64, kivimo_flow>> &listed,
                               const QSet<quint64> &finished)
{
    m_marks.clear();
    for (const auto &[key, record] : listed) {
        const quint32 marked = record.flags & (KIVIMO_FLOW_RECEIVED_SEQUENCE | KIVIMO_FLOW_SENT_SEQUENCE);
        // An MPTCP subflow's record is made anew after a restart, with its
        // MPTCP socket as owner: a seeded one would have neither.
        if (record.protocol != IPPROTO_TCP || marked == 0
            || (record.flags & (KIVIMO_FLOW_FINISHED | KIVIMO_FLOW_PART | KIVIMO_FLOW_SUBFLOW))
            || finished.contains(key))
            continue;
        m_marks.append(SocketMarks{key, marked, record.received_end, record.sent_end});
    }
}

void EbpfFlowSource::adoptAtStart()
{
    if (m_diagSocket < 0)
        return;
    std::vector<SocketRecord> sockets;
    for (const int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
        for (const int family : {AF_INET, AF_INET6}) {
            if (std::optional<std::vector<SocketRecord>> found =
                    dumpSockets(m_diagSocket, m_diagSequence, family, protocol, AllStates, false))
                sockets.insert(sockets.end(), found->begin(), found->end());
        }
    }
    QSet<quint64> inodes;
    for (const SocketRecord &socket : sockets) {
        if (socket.inode != 0)
            inodes.insert(socket.inode);
    }
    const QHash<quint64, quint32> owners = findSocketOwners(m_procRoot, inodes);
    QHash<quint32, std::pair<quint32, kivimo_executable>> programs;
    __u64 netns = 0;
    socklen_t netnsSize = sizeof netns;
    const bool knowsNetns = ::getsockopt(m_diagSocket, SOL_SOCKET, SO_NETNS_COOKIE, &netns, &netnsSize) == 0;
    const int listeners = bpf_map__fd(m_skeleton->maps.listeners);
    for (const SocketRecord &socket : sockets) {
        const auto owner = owners.constFind(socket.inode);
        if (owner == owners.constEnd())
            continue;
        auto program = programs.find(*owner);
        if (program == programs.end()) {
            kivimo_executable identity = {};
            const quint32 version = currentVersion(*owner, &identity);
            program = programs.insert(*owner, {version, identity});
        }
        if (m_startSockets.size() < MaxStartSockets)
            m_startSockets.insert(socket.cookie, Adopted{*owner, socket.uid, program->first});
        if (!knowsNetns || socket.state != TcpListen)
            continue;
        // Its connections inherit its owner, as those of a listener that
        // starts later do.
        kivimo_listener_key key = {};
        key.netns = netns;
        key.family = __u16(socket.family);
        key.port = socket.localPort;
        std::memcpy(key.address, socket.local.data(), socket.family == AF_INET ? 4 : 16);
        kivimo_listener listener = {};
        listener.cookie = socket.cookie;
        listener.tgid = *owner;
        listener.uid = socket.uid;
        listener.executable = program->second;
        // A listener that took a connection since the programs started is
        // known better.
        bpf_map_update_elem(listeners, &key, &listener, BPF_NOEXIST);
    }
}

EbpfFlowSource::Overflow EbpfFlowSource::readOverflow() const
{
    Overflow sum;
    if (!m_skeleton)
        return sum;
    const int cpus = libbpf_num_possible_cpus();
    if (cpus <= 0)
        return sum;
    std::vector<kivimo_overflow> perCpu(static_cast<size_t>(cpus));
    const __u32 zero = 0;
    if (bpf_map_lookup_elem(bpf_map__fd(m_skeleton->maps.overflow), &zero, perCpu.data()) != 0)
        return sum;
    for (const kivimo_overflow &cpu : perCpu) {
        sum.bytesIn += cpu.bytes_in;
        sum.bytesOut += cpu.bytes_out;
        sum.sockets += cpu.sockets;
    }
    return sum;
}

quint64 EbpfFlowSource::lostSockets() const
{
    return readOverflow().sockets;
}

void EbpfFlowSource::reportOverflow()
{
    const Overflow overflow = readOverflow();
    if (overflow.bytesIn == m_overflowReported.bytesIn && overflow.bytesOut == m_overflowReported.bytesOut)
        return;
    m_overflowReported.bytesIn = overflow.bytesIn;
    m_overflowReported.bytesOut = overflow.bytesOut;
    // One flow of no known program or owner (administrators get it) for
    // all bytes of sockets that found no room, for as long as this runs.
    FilterFlow flow;
    flow.identifier = m_overflowIdentifier;
    if (!m_overflowOpen) {
        m_overflowOpen = true;
        m_handler->handleNewFlow(flow);
    }
    m_handler->handleReport(FilterReport{&flow, FilterReportEvent::Statistics, reportedCount(overflow.bytesIn),
                                         reportedCount(overflow.bytesOut)});
}

void EbpfFlowSource::reportLosses()
{
    m_lossesLoggedAt = monotonicSeconds();
    const quint64 lost = lostSockets();
    if (lost == m_lossesLogged) {
        m_lossMinutes = 0;
        return;
    }
    const quint64 since = lost - m_lossesLogged;
    m_lossesLogged = lost;
    ++m_lossMinutes;
    qCWarning(lcNetworkExtension,
              "%llu sockets found no room in the flow table (%llu since start): their bytes are counted without their "
              "program",
              static_cast<unsigned long long>(since), static_cast<unsigned long long>(lost));
    if (m_lossMinutes == PersistentLossMinutes)
        qCWarning(lcNetworkExtension,
                  "Sockets have found no room in the flow table for %d minutes in a row: counting goes on without "
                  "their programs",
                  m_lossMinutes);
}
