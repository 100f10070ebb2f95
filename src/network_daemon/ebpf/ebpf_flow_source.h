// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "network_daemon/counting/executable_paths.h"
#include "network_daemon/counting/flow_book.h"
#include "network_daemon/counting/flow_source.h"
#include "network_daemon/process/login_defs.h"
#include "network_daemon/naming/pending_queries.h"
#include "network_daemon/counting/program_table.h"
#include "network_daemon/naming/resolved_names.h"

class QSocketNotifier;
class QTimer;
struct kivimo_flows;
struct kivimo_flow;
struct kivimo_executable;
struct ring_buffer;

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
    static constexpr double LossLogSeconds = 60;
    // The audit token version of a flow whose executable could not be
    // named: no path, rather than whatever its pid runs by then.
    static constexpr quint32 UnverifiedVersion = 0xffffffff;
    // The identifier of the flow that holds the bytes of sockets that
    // found no room in the kernel's records.
    static QByteArray overflowIdentifier();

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
    const ProgramTable &programs() const { return m_programs; }
    // Where an open TCP socket's counts stood in the sequence at the last
    // scan, whose counts went to the handler: a daemon started after this
    // one counts on from there, so what the socket carried meanwhile is
    // counted, and nothing twice.
    struct SocketMarks
    {
        quint64 cookie = 0;
        quint32 flags = 0;
        quint32 receivedEnd = 0;
        quint32 sentEnd = 0;
    };
    QList<SocketMarks> socketMarks() const { return m_marks; }
    // Marks a daemon before this one left, set before start: the sockets
    // still open at start go on from them.
    void inheritMarks(QList<SocketMarks> marks) { m_inherited = std::move(marks); }

    // Kernel records looked through for final counts since start.
    quint64 recordsExamined() const { return m_recordsExamined; }
    // Executable paths read from /proc since start, the kernel having sent
    // none.
    quint64 pathsRead() const { return m_pathsRead; }

private:
    using Executable = ProgramTable::Entry;
    struct Adopted
    {
        quint32 pid = 0;
        quint32 uid = 0;
        quint32 version = 0;
    };
    struct Overflow
    {
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
        quint64 sockets = 0;
    };

    static int onEvent(void *context, void *data, size_t size);
    void handleEvent(const char *data, size_t size);
    void closeFlow(quint64 cookie, const kivimo_flow &final);
    // Reports the sockets whose records hold final counts as closed, and
    // removes those records from the kernel's map.
    // Gives the keys of those records.
    QSet<quint64> takeFinished(const std::vector<std::pair<quint64, kivimo_flow>> &records);
    // The records the kernel listed as final since they were last read,
    // or, when a CPU listed more than its list keeps, every record.
    std::vector<std::pair<quint64, kivimo_flow>> readFinished();
    FilterFlow makeFlow(quint64 cookie, const kivimo_flow &record);
    // The cookie of the socket a record counts for: its key, or the socket
    // a record of one more UDP remote belongs to.
    static quint64 socketOf(quint64 key, const kivimo_flow &record);
    void adoptOlderSockets(const QSet<quint64> &cookies, const QHash<quint64, quint32> &charges);
    // Owners of every socket open at start, through socket diagnostics and
    // /proc, so that one sending and closing before a scan keeps its
    // program; and the listening ones' entries in the kernel's map.
    void adoptAtStart();
    void nameHosts(const char *data, size_t size);
    // Names executable by path, or, when the kernel could not spell it, by
    // the executable of tgid if that is still the same file; mountNamespace
    // is the one the kernel walked path in (0: unknown, or read here).
    void noteExecutable(quint32 tgid, const kivimo_executable &executable, QString path, quint32 mountNamespace = 0);
    // The version of /proc/<pid>/exe as it is now, named; 0 when unreadable.
    quint32 currentVersion(quint32 pid, kivimo_executable *identity = nullptr);
    const Executable *executableOf(const kivimo_executable &executable);
    // Tells the kernel that the daemon knows executable's path, which the
    // kernel could not spell: the next processes of it are announced by
    // identity alone, with no path for the daemon to read from /proc.
    void markPathKnown(const kivimo_executable &executable);
    // The kernel sends again the paths of executables forgotten here.
    void unmarkForgotten();
    // The kernel's records of charge that were removed, for its share.
    void noteRemoved(quint32 charge);
    void flushRemoved();
    Overflow readOverflow() const;
    void reportOverflow();
    std::optional<QString> attach();
    // Puts the inherited marks into the kernel's map before the programs
    // run, and removes those of sockets not open at start.
    void seedInherited();
    void dropUnopenedInherited();
    void noteMarks(const std::vector<std::pair<quint64, kivimo_flow>> &listed, const QSet<quint64> &finished);

    const int m_scanIntervalMilliseconds;
    const QString m_cgroupRoot;
    const QString m_procRoot;
    const ExecutablePaths m_paths;
    FlowHandler *m_handler = nullptr;
    kivimo_flows *m_skeleton = nullptr;
    ring_buffer *m_ring = nullptr;
    int m_cgroupFd = -1;
    int m_diagSocket = -1;
    quint32 m_diagSequence = 0;
    QTimer *m_timer = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    // The flows it closes itself are those gone from the map, and it
    // remembers them: bytes such a socket sends after its final count keep
    // its owner. The kernel's own final records come after the last payload,
    // so the flows they close need no memory.
    FlowBook m_flows;
    // Paths by executable (inode, device), as the kernel sends each once.
    ProgramTable m_programs;
    // Owners found through /proc for sockets the programs did not see born.
    QHash<quint64, Adopted> m_adopted;
    // Owners of the sockets open at start, until their flow closes.
    QHash<quint64, Adopted> m_startSockets;
    QList<SocketMarks> m_marks;
    QList<SocketMarks> m_inherited;
    QSet<quint64> m_seeded;
    // Records removed here per charge, and the charges to tell the kernel.
    QHash<quint32, quint64> m_removed;
    QSet<quint32> m_removedChanged;
    Overflow m_overflowReported;
    bool m_overflowOpen = false;
    QByteArray m_overflowIdentifier;
    quint64 m_lossesLogged = 0;
    double m_lossesLoggedAt = 0;
    int m_lossMinutes = 0;
    QSet<quint64> m_adoptionTried;
    // The scan in which each released TCP socket was first seen so.
    QHash<quint64, quint64> m_released;
    // The bytes each subflow whose MPTCP socket has no record had carried
    // when last seen.
    QHash<quint64, quint64> m_subflowTotals;
    // The kernel said many final records wait in its map.
    bool m_finishedWaiting = false;
    // Per CPU, how many keys of final records its list had when read.
    std::vector<quint64> m_finishedRead;
    quint64 m_recordsExamined = 0;
    quint64 m_pathsRead = 0;
    // Final records left in the map until their program is named, with the
    // reads they waited.
    QHash<quint64, int> m_unnamedFinished;
    ResolvedNames m_names;
    PendingQueries m_queries;
    static constexpr quint32 UnknownUid = 0xffffffff;
    quint32 m_firstRegularUid = DefaultFirstRegularUid;
    // TLS server names by socket cookie, until the socket's flow is made.
    QHash<quint64, QString> m_serverNames;
};
