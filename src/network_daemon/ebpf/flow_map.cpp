// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/flow_map.h"

#include <cerrno>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "flows.skel.h"

// Batches walk the map bucket by bucket, unlike key by key, which starts
// over whenever the kernel removes the key it stands on (thousands of times a
// second under short connections).
FlowRecords readFlows(int map)
{
    // Each batch call fills at most 512 keys and values into these buffers, which are reused for
    // every call and copied into records after it.
    constexpr __u32 BatchRecords = 512;
    FlowRecords records;
    std::vector<quint64> keys(BatchRecords);
    std::vector<kivimo_flow> values(BatchRecords);
    quint64 from = 0;
    quint64 to = 0;
    // The first call passes no start key so the walk begins at the map's start; each later one
    // resumes from the cursor the previous call left in to.
    for (bool first = true;; first = false) {
        __u32 count = BatchRecords;
        const int result =
            bpf_map_lookup_batch(map, first ? nullptr : &from, &to, keys.data(), values.data(), &count, nullptr);
        // errno is saved at once because building records below may allocate and overwrite it.
        const int error = errno;
        // A call that ends the walk with ENOENT still hands back its last partial batch, so the
        // records are taken before the result is checked.
        for (__u32 i = 0; i < count && i < BatchRecords; ++i)
            records.emplace_back(keys[i], values[i]);
        if (result != 0 && error != ENOENT && first) {
            // No batches (an old kernel): key by key, bounded.
            records.clear();
            quint64 key = 0;
            const quint64 *previous = nullptr;
            // The walk stops after 262,144 keys, so a map whose keys keep being removed and
            // re-added cannot keep it looping.
            for (int guard = 0; guard < 4 * 65536 && bpf_map_get_next_key(map, previous, &key) == 0; ++guard) {
                previous = &key;
                kivimo_flow record;
                // A key removed between finding it and reading it is skipped.
                if (bpf_map_lookup_elem(map, &key, &record) == 0)
                    records.emplace_back(key, record);
            }
            return records;
        }
        // ENOENT marks the map's end; any later error also ends the walk with the records gathered
        // so far.
        if (result != 0)
            return records;
        from = to;
    }
}

void RemovedRecords::note(quint32 charge)
{
    // The count is a running total per charge since the last clear, and flush sends that total,
    // not the change since the last flush.
    ++m_removed[charge];
    m_changed.insert(charge);
}

void RemovedRecords::flush(const kivimo_flows *kernel)
{
    // Without maps, the changed charges are kept and go out on a later flush.
    if (!kernel)
        return;
    const int slotted = bpf_map__fd(kernel->maps.removed_slots);
    const int hashed = bpf_map__fd(kernel->maps.removed_records);
    // Charges whose slot falls inside the fixed slots go to the array map; any other charge is
    // written to the hash map, keyed by the charge itself.
    for (const quint32 charge : std::as_const(m_changed)) {
        const __u64 removed = m_removed.value(charge);
        const __u32 slot = kivimo_charge_slot(charge);
        if (slot < KIVIMO_CHARGE_SLOTS)
            bpf_map_update_elem(slotted, &slot, &removed, BPF_ANY);
        else
            bpf_map_update_elem(hashed, &charge, &removed, BPF_ANY);
    }
    m_changed.clear();
}

void RemovedRecords::clear()
{
    m_removed.clear();
    m_changed.clear();
}
