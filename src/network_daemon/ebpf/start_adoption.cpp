// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/start_adoption.h"

#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "flows.skel.h"
#include "network_daemon/counting/socket_owners.h"
#include "network_daemon/ebpf/kernel_programs.h"
#include "network_daemon/ebpf/known_programs.h"

namespace {

// The kernel's number for the TCP listening state, compared with SocketRecord::state to pick the
// listeners.
constexpr quint32 TcpListen = 10;
// The sockets open at start whose owners are kept until they close.
constexpr qsizetype MaxStartSockets = 65536;

} // namespace

StartAdoption::StartAdoption(const KernelPrograms &kernel, KnownPrograms &programs, SocketListing &listing,
                             QString procRoot)
    : m_kernel(kernel)
    , m_programs(programs)
    , m_listing(listing)
    , m_procRoot(std::move(procRoot))
{
}

// Must run before the programs attach. Each inherited mark becomes an unowned TCP record holding
// only its sequence flags and ends, so counting resumes where the previous daemon stopped; at most
// KIVIMO_FLOW_SHARE records are seeded.
void StartAdoption::seed()
{
    m_seeded.clear();
    const int flows = m_kernel.flowsMap();
    const int chargedSlots = bpf_map__fd(m_kernel.maps()->maps.charged_slots);
    const __u32 slot = kivimo_charge_slot(KIVIMO_CHARGE_UNOWNED);
    __u64 made = 0;
    // made starts from the count already charged to the unowned slot, or 0 if the lookup fails;
    // each seeded record adds one, and the sum is written back once after the loop.
    bpf_map_lookup_elem(chargedSlots, &slot, &made);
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
        // Skipped: cookies with the top bit set, marks with neither sequence flag, and cookies
        // that already have a record, for which BPF_NOEXIST makes the update fail.
        if (marks.cookie >> 63 || record.flags == 0
            || bpf_map_update_elem(flows, &marks.cookie, &record, BPF_NOEXIST) != 0)
            continue;
        m_seeded.insert(marks.cookie);
        ++made;
    }
    // The programs are not attached yet: nothing else writes this.
    bpf_map_update_elem(chargedSlots, &slot, &made, BPF_ANY);
    // The marks are used up, so a second seed puts nothing more in the map.
    m_inherited.clear();
}

// Relies on adopt having filled m_sockets. Seeded cookies that were not open and still carry no
// byte are deleted, each deletion noted with its charge, and removed is flushed to the kernel's
// maps before m_seeded is emptied.
void StartAdoption::dropUnopened(RemovedRecords &removed)
{
    // Without the list of open sockets (or a partial one), they stay: a
    // seeded record that never carries a byte costs a record, nothing more.
    if (!m_listing.isOpen() || m_sockets.size() >= MaxStartSockets)
        return;
    const int flows = m_kernel.flowsMap();
    for (const quint64 cookie : std::as_const(m_seeded)) {
        kivimo_flow record;
        // A seeded record that has carried bytes is kept even when its socket was not listed.
        if (m_sockets.contains(cookie) || bpf_map_lookup_elem(flows, &cookie, &record) != 0
            || record.bytes_in + record.bytes_out != 0)
            continue;
        if (bpf_map_delete_elem(flows, &cookie) == 0)
            removed.note(record.charged);
    }
    removed.flush(m_kernel.maps());
    m_seeded.clear();
}

// One listing and one /proc owner search cover all inodes; then each owning pid's executable
// version and identity are read once, kept in programs, and shared by all that pid's sockets.
void StartAdoption::adopt()
{
    if (!m_listing.isOpen())
        return;
    const std::vector<SocketRecord> sockets = m_listing.list().records;
    QSet<quint64> inodes;
    for (const SocketRecord &socket : sockets) {
        // A socket with inode 0 has nothing to match against process descriptors, so it is not
        // searched for.
        if (socket.inode != 0)
            inodes.insert(socket.inode);
    }
    const QHash<quint64, quint32> owners = findSocketOwners(m_procRoot, inodes);
    QHash<quint32, std::pair<quint32, kivimo_executable>> programs;
    const std::optional<quint64> netns = m_listing.networkNamespace();
    for (const SocketRecord &socket : sockets) {
        const auto owner = owners.constFind(socket.inode);
        if (owner == owners.constEnd())
            continue;
        auto program = programs.find(*owner);
        if (program == programs.end()) {
            kivimo_executable identity = {};
            const quint32 version = m_programs.currentVersion(*owner, &identity);
            program = programs.insert(*owner, {version, identity});
        }
        // Past the cap, owners stop being recorded, but listeners are still written to the
        // kernel's map.
        if (m_sockets.size() < MaxStartSockets)
            m_sockets.insert(socket.cookie, SocketOwner{*owner, socket.uid, program->first});
        // The namespace cookie is part of the listener key; without it no listener is noted.
        if (netns && socket.state == TcpListen)
            noteListener(socket, *netns, *owner, program->second);
    }
}

void StartAdoption::noteListener(const SocketRecord &socket, quint64 netns, quint32 owner,
                                 const kivimo_executable &executable)
{
    // Zeroing the key leaves the twelve bytes after an IPv4 address at zero, so two keys for the
    // same listener compare equal byte for byte.
    kivimo_listener_key key = {};
    key.netns = netns;
    key.family = __u16(socket.family);
    key.port = socket.localPort;
    std::memcpy(key.address, socket.local.data(), socket.family == AF_INET ? 4 : 16);
    kivimo_listener listener = {};
    listener.cookie = socket.cookie;
    listener.tgid = owner;
    listener.uid = socket.uid;
    listener.executable = executable;
    // A listener that took a connection since the programs started is
    // known better.
    bpf_map_update_elem(bpf_map__fd(m_kernel.maps()->maps.listeners), &key, &listener, BPF_NOEXIST);
}

// The pointer points into m_sockets and lasts only until forget, clear or adopt changes the hash.
const SocketOwner *StartAdoption::ownerOf(quint64 socket) const
{
    const auto found = m_sockets.constFind(socket);
    return found == m_sockets.constEnd() ? nullptr : &*found;
}
