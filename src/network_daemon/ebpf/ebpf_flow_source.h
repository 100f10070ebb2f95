// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "network_daemon/counting/flow_book.h"
#include "network_daemon/counting/flow_source.h"
#include "network_daemon/counting/program_table.h"
#include "network_daemon/ebpf/finished_records.h"
#include "network_daemon/ebpf/flow_map.h"
#include "network_daemon/ebpf/host_naming.h"
#include "network_daemon/ebpf/kernel_programs.h"
#include "network_daemon/ebpf/known_programs.h"
#include "network_daemon/ebpf/loss_report.h"
#include "network_daemon/ebpf/older_sockets.h"
#include "network_daemon/ebpf/released_sockets.h"
#include "network_daemon/ebpf/socket_listing.h"
#include "network_daemon/ebpf/socket_marks.h"
#include "network_daemon/ebpf/start_adoption.h"

class QSocketNotifier;
class QTimer;

// The Linux flow source on eBPF: programs attached to the root of the cgroup
// v2 hierarchy give every IP socket (IPv4 and IPv6, any protocol) its owner and
// executable when it is created, count the payload bytes it sends and
// receives, and hand over its final counts when it closes. The kernel sends
// each program's executable path along with its first socket, so even a
// process that lives a few milliseconds is named, and a flow stays with the
// executable that made it whatever its process runs later. Each user holds
// at most a share of the kernel's records; bytes that find no room are still
// counted, without their program, and the losses logged once a minute.
// Sockets older than the programs are owned through socket diagnostics and
// /proc.
class EbpfFlowSource final : public QObject, public FlowSource
{
    Q_OBJECT

public:
    static constexpr int DefaultScanIntervalMilliseconds = 3000;
    static constexpr double LossLogSeconds = LossReport::LogSeconds;
    // The audit token version of a flow whose executable could not be
    // named: no path, rather than whatever its pid runs by then.
    static constexpr quint32 UnverifiedVersion = 0xffffffff;
    // The identifier of the flow that holds the bytes of sockets that
    // found no room in the kernel's records.
    static QByteArray overflowIdentifier() { return LossReport::identifier(); }

    // cgroupRoot: where the programs attach; empty for the system's cgroup
    // v2 root (mounted under /run/kivimo when the system has none).
    explicit EbpfFlowSource(int scanIntervalMilliseconds = DefaultScanIntervalMilliseconds, QString cgroupRoot = {},
                            QString procRoot = QStringLiteral("/proc"), QObject *parent = nullptr);
    ~EbpfFlowSource() override;

    std::optional<QString> start(FlowHandler &handler) override;
    void stop() override;

    // Reads what the kernel sent, then reports every live socket's counts;
    // also run by the timer.
    void poll();
    // Reads what the kernel sent: programs, host names, and the final counts
    // of closed sockets when many wait.
    void readEvents();

    // The executable path of a flow's audit token: the one the socket was
    // created by (version from this source), else pid's current program
    // (version 0, as the fallback and older sockets give).
    std::optional<QString> programPath(quint32 pid, quint32 version, int &error) const;
    // Logs how many sockets found no room in the kernel's records since the
    // last such line, if any did; poll does so once a minute.
    void reportLosses();
    // Sockets that found no room in the kernel's records since start.
    quint64 lostSockets() const;
    qsizetype flowCount() const { return m_flows.size(); }
    // Sockets the kernel programs hold counts for.
    qsizetype kernelFlowCount() const;
    // The executables whose paths are known here.
    const ProgramTable &programs() const { return m_programs.table(); }
    using SocketMarks = ::SocketMarks;
    // Where each open TCP socket's counts stood at the last scan.
    QList<SocketMarks> socketMarks() const { return m_marks; }
    // Marks a daemon before this one left, set before start: the sockets
    // still open at start go on from them.
    void inheritMarks(QList<SocketMarks> marks) { m_start.inherit(std::move(marks)); }

    // Kernel records looked through for final counts since start.
    quint64 recordsExamined() const { return m_finished.examined(); }
    // Executable paths read from /proc since start, the kernel having sent
    // none.
    quint64 pathsRead() const { return m_programs.pathsRead(); }
    // The owner searches of sockets the programs did not see created, and
    // what bounds each.
    static constexpr qsizetype OwnerSearchDescriptors = OlderSockets::OwnerSearchDescriptors;
    using OwnerSearches = OlderSockets::Searches;
    OwnerSearches ownerSearches() const { return m_older.searches(); }

private:
    static int onEvent(void *context, void *data, size_t size);
    void handleEvent(const char *data, size_t size);
    // Reports the sockets whose records hold final counts as closed, and
    // removes those records from the kernel's map; gives their keys.
    QSet<quint64> takeFinished(const FlowRecords &records);
    void closeFlow(quint64 cookie, const kivimo_flow &final);
    // The records of live sockets to report this scan; lets go of the
    // released ones that waited out and searches the owners of the
    // unowned.
    FlowRecords liveRecords(const FlowRecords &listed, const QSet<quint64> &finished);
    void reportLive(const FlowRecords &records, double now);
    // Forgets what belongs to sockets no longer in the kernel's map.
    void forgetGone(const FlowRecords &records, double now);
    FilterFlow makeFlow(quint64 cookie, const kivimo_flow &record);
    // The owner's audit token, uid and program of an unowned record's
    // socket, found through /proc.
    void adoptedOwner(quint64 socket, FilterFlow &flow, QString &program) const;

    const int m_scanIntervalMilliseconds;
    const QString m_cgroupRoot;
    FlowHandler *m_handler = nullptr;
    QTimer *m_timer = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    KernelPrograms m_kernel;
    SocketListing m_listing;
    KnownPrograms m_programs;
    HostNaming m_naming;
    FinishedRecords m_finished;
    RemovedRecords m_removed;
    StartAdoption m_start;
    OlderSockets m_older;
    ReleasedSockets m_released;
    LossReport m_losses;
    // The flows it closes itself are those gone from the map, and it
    // remembers them: bytes such a socket sends after its final count keep
    // its owner. The kernel's own final records come after the last payload,
    // so the flows they close need no memory.
    FlowBook m_flows;
    QList<SocketMarks> m_marks;
    // The kernel said many final records wait in its map.
    bool m_finishedWaiting = false;
    static constexpr quint32 UnknownUid = 0xffffffff;
};
