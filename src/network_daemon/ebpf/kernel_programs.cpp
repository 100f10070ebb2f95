// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/kernel_programs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include <QFile>

#include "flows.skel.h"
#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/process/cgroup_root.h"
#include "platform/log.h"

namespace {

// libbpf calls this for each of its messages; it returns 0 whether or not it logs anything.
int logLibbpf(enum libbpf_print_level level, const char *format, va_list arguments)
{
    // The reason a load failed reaches the log once, through start's error;
    // the loader's own chatter only when asked for.
    if (level == LIBBPF_DEBUG || !lcNetworkExtension().isDebugEnabled())
        return 0;
    // Messages longer than 511 bytes are cut short.
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    qCDebug(lcNetworkExtension, "libbpf: %s", QByteArray(line).trimmed().constData());
    return 0;
}

} // namespace

QString errorText(int error)
{
    // libbpf returns negative error codes while errno is positive, so -EPERM and EPERM give the
    // same text.
    return QString::fromLocal8Bit(std::strerror(error < 0 ? -error : error));
}

KernelPrograms::~KernelPrograms()
{
    close();
}

std::optional<QString> KernelPrograms::load()
{
    // The printer is set before open so that messages from both open and load pass through it.
    libbpf_set_print(logLibbpf);
    m_skeleton = kivimo_flows::open();
    if (!m_skeleton)
        return QStringLiteral("can't open the eBPF programs: %1").arg(errorText(errno));
    // What each CPU takes ahead of a user's share: all of them together a
    // sixteenth of it at most.
    const int cpus = std::max(1, libbpf_num_possible_cpus());
    // This read-only value must be set between open and load, since loading fixes it. With 8 CPUs
    // the share is divided by 128, and the clamp keeps the result at least 1 when the share is
    // smaller than that, and at most 64.
    m_skeleton->rodata->credit_batch = __u32(std::clamp(KIVIMO_FLOW_SHARE / (16 * cpus), 1, 64));
    if (const int error = kivimo_flows::load(m_skeleton))
        return QStringLiteral("can't load the eBPF programs: %1").arg(errorText(error));
    // Loading parsed the kernel's whole type information, megabytes the
    // daemon never needs again: give them back.
    ::malloc_trim(0);
    // nullopt means success here; every failure gives its message.
    return std::nullopt;
}

std::optional<QString> KernelPrograms::attach(const QString &cgroupRoot)
{
    QString root = cgroupRoot;
    // A root given by the caller is opened as it stands, with no search or mount.
    if (root.isEmpty()) {
        const CgroupRoot found = findOrMountCgroup2(QStringLiteral("/run/kivimo/cgroup2"));
        if (found.path.isEmpty())
            return found.error;
        root = found.path;
    }
    // The descriptor stays open in m_cgroupFd until close, and O_CLOEXEC keeps it out of any child
    // process.
    m_cgroupFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_cgroupFd < 0)
        return QStringLiteral("can't open the cgroup root %1 for eBPF: %2").arg(root, errorText(errno));

    // Each program is paired with its link slot in the skeleton, so destroying the skeleton in
    // close also detaches it.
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
        // If one program fails to attach, the ones attached before it keep their links until
        // close.
        if (!*entry.link) {
            // errno is taken before the message is built, because building it may change errno.
            const int error = errno;
            *entry.link = nullptr;
            return QStringLiteral("can't attach the eBPF program %1 to the cgroup root %2: %3")
                .arg(QString::fromLatin1(bpf_program__name(entry.program)), root, errorText(error));
        }
    }
    return std::nullopt;
}

std::optional<QString> KernelPrograms::openRings(EventHandler handler, void *context)
{
    // One ring_buffer polls both maps through a single epoll descriptor and passes every record,
    // from either map, to the same handler.
    m_ring = ring_buffer__new(bpf_map__fd(m_skeleton->maps.events), handler, context, nullptr);
    // If the captures ring can't be added, the events ring is freed too, so ringsOpen reports
    // false and no ring is left half set up.
    if (m_ring && ring_buffer__add(m_ring, bpf_map__fd(m_skeleton->maps.captures), handler, context) != 0) {
        ring_buffer__free(m_ring);
        m_ring = nullptr;
    }
    if (!m_ring)
        return QStringLiteral("can't read the eBPF ring buffer: %1").arg(errorText(errno));
    return std::nullopt;
}

void KernelPrograms::close()
{
    // Each member is reset after it is released, so a second call, such as the destructor's after
    // an earlier close, releases nothing twice.
    if (m_ring)
        ring_buffer__free(m_ring);
    m_ring = nullptr;
    if (m_skeleton)
        kivimo_flows::destroy(m_skeleton);
    m_skeleton = nullptr;
    if (m_cgroupFd >= 0)
        ::close(m_cgroupFd);
    m_cgroupFd = -1;
}

int KernelPrograms::flowsMap() const
{
    // -1 before load and after close.
    return m_skeleton ? bpf_map__fd(m_skeleton->maps.flows) : -1;
}

int KernelPrograms::eventsDescriptor() const
{
    return ring_buffer__epoll_fd(m_ring);
}

void KernelPrograms::consume()
{
    // Does nothing when the rings are not open; otherwise each waiting record reaches the handler
    // without blocking.
    if (m_ring)
        ring_buffer__consume(m_ring);
}
