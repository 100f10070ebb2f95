// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/loss_report.h"

#include <vector>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "flows.skel.h"
#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/counting/flow_source.h"
#include "platform/log.h"

// All-zero counts come back when there is no skeleton, no CPU count, or the lookup fails, so a
// failed read looks the same as no overflow at all.
LossReport::Overflow LossReport::read(const kivimo_flows *kernel)
{
    Overflow sum;
    if (!kernel)
        return sum;
    const int cpus = libbpf_num_possible_cpus();
    if (cpus <= 0)
        return sum;
    // A per-CPU map lookup fills one element per possible CPU, so the buffer is sized from
    // libbpf_num_possible_cpus rather than from the CPUs online; key 0 is the only slot read.
    std::vector<kivimo_overflow> perCpu(static_cast<size_t>(cpus));
    const __u32 zero = 0;
    if (bpf_map_lookup_elem(bpf_map__fd(kernel->maps.overflow), &zero, perCpu.data()) != 0)
        return sum;
    // Each CPU keeps its own counts and they are added up here: two CPUs with bytes_in 100 and 50
    // give bytesIn 150.
    for (const kivimo_overflow &cpu : perCpu) {
        sum.bytesIn += cpu.bytes_in;
        sum.bytesOut += cpu.bytes_out;
        sum.sockets += cpu.sockets;
    }
    return sum;
}

void LossReport::restart(double now)
{
    m_reported = {};
    m_open = false;
    m_logged = 0;
    m_minutes = 0;
    m_loggedAt = now;
}

void LossReport::reportBytes(const Overflow &overflow, FlowHandler &handler)
{
    // Only the byte totals are compared, so a change in the socket count alone reports nothing,
    // and unchanged bytes send the handler no report.
    if (overflow.bytesIn == m_reported.bytesIn && overflow.bytesOut == m_reported.bytesOut)
        return;
    m_reported.bytesIn = overflow.bytesIn;
    m_reported.bytesOut = overflow.bytesOut;
    // One flow of no known program or owner (administrators get it) for
    // all bytes of sockets that found no room, for as long as this runs.
    FilterFlow flow;
    flow.identifier = identifier();
    // m_open lets handleNewFlow happen once per restart; later reports build a fresh FilterFlow
    // with the same identifier.
    if (!m_open) {
        m_open = true;
        handler.handleNewFlow(flow);
    }
    handler.handleReport(FilterReport{&flow, FilterReportEvent::Statistics, reportedCount(overflow.bytesIn),
                                      reportedCount(overflow.bytesOut)});
}

void LossReport::logLosses(quint64 lost, double now)
{
    m_loggedAt = now;
    // A minute with no new losses breaks the run, so m_minutes counts only consecutive minutes
    // that lost sockets.
    if (lost == m_logged) {
        m_minutes = 0;
        return;
    }
    // lost is cumulative: with m_logged 40 and lost 55, since is 15 and m_logged becomes 55.
    const quint64 since = lost - m_logged;
    m_logged = lost;
    ++m_minutes;
    qCWarning(lcNetworkExtension,
              "%llu sockets found no room in the flow table (%llu since start): their bytes are counted without their "
              "program",
              static_cast<unsigned long long>(since), static_cast<unsigned long long>(lost));
    // The test is for equality, so the persistence line is logged once per run; a sixth lossy
    // minute in a row adds nothing until a quiet minute resets the count.
    if (m_minutes == PersistentMinutes)
        qCWarning(lcNetworkExtension,
                  "Sockets have found no room in the flow table for %d minutes in a row: counting goes on without "
                  "their programs",
                  m_minutes);
}
