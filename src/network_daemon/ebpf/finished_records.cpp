// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/finished_records.h"

#include <algorithm>
#include <cerrno>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "flows.skel.h"
#include "network_daemon/ebpf/kernel_programs.h"

namespace {

// Reads of the map a final record waits for its program to be named.
constexpr int UnnamedFinishedWaits = 2;

} // namespace

FinishedRecords::FinishedRecords(const KernelPrograms &kernel)
    : m_kernel(kernel)
{
}

FlowRecords FinishedRecords::read()
{
    const int flows = m_kernel.flowsMap();
    const int cpus = libbpf_num_possible_cpus();
    std::vector<kivimo_finished_list> lists(size_t(qMax(cpus, 1)));
    const __u32 zero = 0;
    if (cpus <= 0 || bpf_map_lookup_elem(bpf_map__fd(m_kernel.maps()->maps.finished_keys), &zero, lists.data()) != 0)
        return readFlows(flows);
    const bool first = m_read.size() != lists.size();
    m_read.resize(lists.size());
    std::vector<quint64> keys;
    bool overrun = false;
    for (size_t cpu = 0; cpu < lists.size(); ++cpu) {
        const quint64 written = lists[cpu].written;
        quint64 &read = m_read[cpu];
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
    FlowRecords records;
    records.reserve(keys.size());
    for (const quint64 key : keys) {
        kivimo_flow record;
        if (bpf_map_lookup_elem(flows, &key, &record) == 0 && (record.flags & KIVIMO_FLOW_FINISHED))
            records.emplace_back(key, record);
    }
    return records;
}

QSet<quint64> FinishedRecords::take(const FlowRecords &records, const Named &named, const Close &close,
                                    RemovedRecords &removed)
{
    m_examined += records.size();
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
        if ((record.flags & KIVIMO_FLOW_OWNED) && record.executable.inode != 0 && !named(record.executable)
            && m_unnamed[cookie]++ < UnnamedFinishedWaits)
            continue;
        m_unnamed.remove(cookie);
        close(cookie, record);
        finished.push_back(cookie);
        charges.push_back(record.charged);
    }
    if (finished.empty())
        return {};
    remove(finished, charges, removed);
    return QSet<quint64>(finished.begin(), finished.end());
}

void FinishedRecords::remove(const std::vector<quint64> &keys, const std::vector<quint32> &charges,
                             RemovedRecords &removed)
{
    const int map = m_kernel.flowsMap();
    // One call for all of them; a key that is gone stops a batch, so the
    // rest goes on after it. Only a removal frees its charge's room.
    std::vector<bool> gone(keys.size(), true);
    for (size_t from = 0; from < keys.size();) {
        __u32 count = __u32(keys.size() - from);
        const int result = bpf_map_delete_batch(map, keys.data() + from, &count, nullptr);
        if (result == 0)
            break;
        if (count == 0 && errno != ENOENT) {
            // No batches (an old kernel): key by key.
            for (size_t i = from; i < keys.size(); ++i)
                gone[i] = bpf_map_delete_elem(map, &keys[i]) == 0;
            break;
        }
        if (from + count < keys.size())
            gone[from + count] = false;
        from += size_t(count) + 1;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        if (gone[i])
            removed.note(charges[i]);
    }
    removed.flush(m_kernel.maps());
}
