// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "network_daemon/counting/flow_book.h"
#include "network_daemon/counting/flow_source.h"

class QSocketNotifier;
class QTimer;

// One TCP socket as the kernel's socket diagnostics describe it.
struct SocketRecord
{
    quint64 cookie = 0;
    quint64 inode = 0;
    // The socket's owner, which the kernel keeps even when no process holds it.
    quint32 uid = 0;
    // The remote address as the kernel gives it, in network byte order;
    // made text only for new flows, as that costs more than the rest.
    int family = 0;
    std::array<quint32, 4> remote = {};
    std::array<quint32, 4> local = {};
    // Host byte order.
    quint16 localPort = 0;
    quint8 state = 0;
    bool hasCounts = false;
    qint64 bytesReceived = 0;
    qint64 bytesAcked = 0;
};

// Parses one netlink buffer of sock_diag messages. Truncated messages and
// unknown attributes are skipped; done is set at the end of a dump and
// failed on an error message.
struct SockDiagBatch
{
    std::vector<SocketRecord> sockets;
    bool done = false;
    bool failed = false;
};
SockDiagBatch parseSockDiag(const char *data, qsizetype size);

// "192.0.2.1", "2001:db8::1"; an IPv4-mapped IPv6 address as IPv4.
QString remoteAddressText(const SocketRecord &socket);
// The same for an address of family in network byte order.
QString addressText(int family, const void *address);

// Every socket of family and protocol (IPPROTO_TCP, IPPROTO_UDP) in one of
// states (a bit per TCP state) through the NETLINK_SOCK_DIAG socket
// netlinkSocket, with TCP's counters when withCounts; nothing when the dump
// failed. sequence numbers the requests.
std::optional<std::vector<SocketRecord>> dumpSockets(int netlinkSocket, quint32 &sequence, int family, int protocol,
                                                     quint32 states, bool withCounts);

// The Linux flow source: every TCP socket of the machine (IPv4 and IPv6),
// polled through NETLINK_SOCK_DIAG, with the TCP destroy multicast groups
// for the closing counts. Owners are found through /proc once per new socket.
class SockDiagFlowSource final : public QObject, public FlowSource
{
    Q_OBJECT

public:
    static constexpr int DefaultPollIntervalMilliseconds = 3000;

    explicit SockDiagFlowSource(int pollIntervalMilliseconds = DefaultPollIntervalMilliseconds,
                                QString procRoot = QStringLiteral("/proc"), QObject *parent = nullptr);
    ~SockDiagFlowSource() override;

    std::optional<QString> start(FlowHandler &handler) override;
    void stop() override;

    // One statistics pass over every socket; also run by the timer.
    void poll();
    // Reads the closing reports waiting on the multicast socket.
    void readClosed();

    // How many times poll had to look through /proc for owners.
    int ownerScans() const { return m_ownerScans; }
    qsizetype flowCount() const { return m_flows.size(); }

private:
    void close(quint64 cookie, std::optional<SocketRecord> final);
    FilterFlow makeFlow(const SocketRecord &socket, std::optional<quint32> owner) const;

    const int m_pollIntervalMilliseconds;
    const QString m_procRoot;
    FlowHandler *m_handler = nullptr;
    int m_dumpSocket = -1;
    int m_destroySocket = -1;
    quint32 m_sequence = 0;
    int m_ownerScans = 0;
    QTimer *m_timer = nullptr;
    QSocketNotifier *m_destroyNotifier = nullptr;
    // Remembers the cookies closed lately, so a late duplicate closing report
    // or a socket caught mid-teardown is not counted again from zero.
    FlowBook m_flows;
};
