// SPDX-License-Identifier: MIT
#include "network_daemon/fallback/sock_diag_flow_source.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include "network_daemon/counting/socket_owners.h"
#include "platform/log.h"

namespace {

// Each recv reads at most this many bytes, so a long dump arrives over several reads, each parsed
// on its own.
constexpr qsizetype ReceiveBufferBytes = 64 * 1024;
// Receive buffer asked for on the destroy socket, so a burst of closing sockets is less likely to
// overflow it and lose reports.
constexpr int DestroyBufferBytes = 4 * 1024 * 1024;

// TCP states, as the kernel numbers them.
constexpr quint32 TcpListen = 10;
constexpr quint32 TcpTimeWait = 6;
constexpr quint32 TcpClose = 7;
constexpr quint32 TcpNewSynRecv = 12;
// Every state that can carry bytes: listeners, closed and time-wait sockets
// and request sockets have no owner or no counters.
constexpr quint32 CountedStates =
    0xfff & ~((1u << TcpListen) | (1u << TcpTimeWait) | (1u << TcpClose) | (1u << TcpNewSynRecv));

// One message of length bytes, header included, already bounds-checked.
std::optional<SocketRecord> parseSocket(const char *data, qsizetype length)
{
    // payload is what follows the netlink header; a message too short to hold inet_diag_msg yields
    // no record.
    const qsizetype payload = length - qsizetype(NLMSG_HDRLEN);
    if (payload < qsizetype(sizeof(inet_diag_msg)))
        return std::nullopt;
    // Copied out rather than cast, since the bytes in the buffer need not be aligned for the
    // struct.
    inet_diag_msg message;
    std::memcpy(&message, data + NLMSG_HDRLEN, sizeof message);

    SocketRecord socket;
    // The 64-bit cookie arrives as two 32-bit halves, low half first: halves 0x1 and 0x2 give
    // 0x200000001.
    socket.cookie = quint64(message.id.idiag_cookie[0]) | (quint64(message.id.idiag_cookie[1]) << 32);
    socket.inode = message.idiag_inode;
    socket.uid = message.idiag_uid;
    socket.family = message.idiag_family;
    // Only the local port is converted from network byte order; both addresses are kept as raw
    // bytes, 16 of them whatever the family.
    socket.localPort = ntohs(message.id.idiag_sport);
    socket.state = message.idiag_state;
    std::memcpy(socket.remote.data(), message.id.idiag_dst, sizeof socket.remote);
    std::memcpy(socket.local.data(), message.id.idiag_src, sizeof socket.local);

    // Attributes start after the message padded to netlink alignment, and the remaining length is
    // reduced by the same padded size.
    const char *attributes = data + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(inet_diag_msg));
    qsizetype remaining = payload - qsizetype(NLMSG_ALIGN(sizeof(inet_diag_msg)));
    while (remaining >= qsizetype(sizeof(nlattr))) {
        nlattr attribute;
        std::memcpy(&attribute, attributes, sizeof attribute);
        // A length shorter than an attribute header, or one running past the message, ends the
        // walk; the socket is still returned, just without counts.
        if (attribute.nla_len < sizeof(nlattr) || qsizetype(attribute.nla_len) > remaining)
            break;
        // NLA_TYPE_MASK strips the nested and byte-order flag bits before the type is compared.
        if ((attribute.nla_type & NLA_TYPE_MASK) == INET_DIAG_INFO) {
            // tcp_info from a newer kernel is longer than our header's
            // struct, from an older one shorter: copy the smaller size and
            // trust only fields that arrived.
            const qsizetype length = attribute.nla_len - qsizetype(NLA_HDRLEN);
            tcp_info info = {};
            std::memcpy(&info, attributes + NLA_HDRLEN, size_t(qMin<qsizetype>(length, sizeof info)));
            // In tcp_info, tcpi_bytes_acked comes before tcpi_bytes_received, so an attribute
            // reaching the end of tcpi_bytes_received carries both counters.
            constexpr qsizetype needed =
                qsizetype(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received);
            if (length >= needed) {
                socket.hasCounts = true;
                socket.bytesReceived = reportedCount(info.tcpi_bytes_received);
                socket.bytesAcked = reportedCount(info.tcpi_bytes_acked);
            }
        }
        // Attributes are padded to four bytes. A step that reaches or passes the end leaves no
        // room for another attribute, so the walk stops.
        const qsizetype step = qsizetype(NLA_ALIGN(attribute.nla_len));
        if (step >= remaining)
            break;
        attributes += step;
        remaining -= step;
    }
    return socket;
}

} // namespace

// Walks the netlink messages of one received buffer. NLMSG_DONE sets done and NLMSG_ERROR sets
// failed, each ending the walk. Other types than SOCK_DIAG_BY_FAMILY are skipped. A header that is
// too short or runs past size ends the walk with neither flag set, and dumpSockets then reads on.
SockDiagBatch parseSockDiag(const char *data, qsizetype size)
{
    SockDiagBatch batch;
    qsizetype at = 0;
    while (size - at >= qsizetype(sizeof(nlmsghdr))) {
        nlmsghdr header;
        std::memcpy(&header, data + at, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || qsizetype(header.nlmsg_len) > size - at)
            break;
        if (header.nlmsg_type == NLMSG_DONE) {
            batch.done = true;
            break;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            batch.failed = true;
            break;
        }
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            if (std::optional<SocketRecord> socket = parseSocket(data + at, qsizetype(header.nlmsg_len)))
                batch.sockets.push_back(*socket);
        }
        // Messages are padded to four-byte alignment: an nlmsg_len of 74 moves at forward by 76.
        at += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
    }
    return batch;
}

// Gives an empty string for families other than IPv4 and IPv6, or when inet_ntop fails.
QString addressText(int family, const void *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET6) {
        in6_addr v6;
        std::memcpy(&v6, address, sizeof v6);
        // A dual-stack socket talking to an IPv4 host: print the IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            family = AF_INET;
            address = static_cast<const char *>(address) + 12;
        }
    } else if (family != AF_INET) {
        return {};
    }
    if (!::inet_ntop(family, address, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

QString remoteAddressText(const SocketRecord &socket)
{
    return addressText(socket.family, socket.remote.data());
}

// Sends one dump request and gathers replies until NLMSG_DONE. A failed send, a failed or
// zero-length read, including the receive timeout, or an error message drops the partial list and
// yields nullopt; EINTR only retries the read. sequence is increased once per request.
std::optional<std::vector<SocketRecord>> dumpSockets(int netlinkSocket, quint32 &sequence, int family, int protocol,
                                                     quint32 states, bool withCounts)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = ++sequence;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = quint8(protocol);
    message.request.idiag_states = states;
    // Extensions are requested by bit, type minus one, in idiag_ext. INET_DIAG_INFO is asked for
    // only when counts are wanted, which makes each reply carry tcp_info for parseSocket to read.
    message.request.idiag_ext = withCounts ? 1u << (INET_DIAG_INFO - 1) : 0;

    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlinkSocket, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    std::vector<SocketRecord> sockets;
    QByteArray buffer(ReceiveBufferBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t received = ::recv(netlinkSocket, buffer.data(), size_t(buffer.size()), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return std::nullopt;
        SockDiagBatch batch = parseSockDiag(buffer.constData(), received);
        if (batch.failed)
            return std::nullopt;
        for (SocketRecord &socket : batch.sockets)
            sockets.push_back(std::move(socket));
        if (batch.done)
            return sockets;
    }
}

SockDiagFlowSource::SockDiagFlowSource(int pollIntervalMilliseconds, QString procRoot, QObject *parent)
    : QObject(parent)
    , m_pollIntervalMilliseconds(pollIntervalMilliseconds)
    , m_procRoot(std::move(procRoot))
{
}

SockDiagFlowSource::~SockDiagFlowSource()
{
    stop();
}

// Order matters: any earlier run is stopped, then the dump socket is opened, and its failure is
// the only error returned. The destroy watcher is optional. The timer starts last, and one poll
// runs at once so counts exist before the first interval.
std::optional<QString> SockDiagFlowSource::start(FlowHandler &handler)
{
    stop();
    m_dumpSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_dumpSocket < 0)
        return QStringLiteral("socket diagnostics: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A dump that never ends must not hang the daemon.
    timeval timeout{1, 0};
    ::setsockopt(m_dumpSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // poll and close do nothing while m_handler is null, so setting it here enables them.
    m_handler = &handler;

    m_destroySocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    sockaddr_nl groups = {};
    groups.nl_family = AF_NETLINK;
    // Netlink group g is joined by bit g minus one of nl_groups; these two groups report IPv4 and
    // IPv6 TCP sockets as they are destroyed.
    groups.nl_groups = (1u << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1u << (SKNLGRP_INET6_TCP_DESTROY - 1));
    if (m_destroySocket >= 0) {
        // SO_RCVBUFFORCE can exceed the system limit but needs CAP_NET_ADMIN; when it is refused,
        // SO_RCVBUF asks within the limit.
        if (::setsockopt(m_destroySocket, SOL_SOCKET, SO_RCVBUFFORCE, &DestroyBufferBytes, sizeof DestroyBufferBytes)
            != 0)
            ::setsockopt(m_destroySocket, SOL_SOCKET, SO_RCVBUF, &DestroyBufferBytes, sizeof DestroyBufferBytes);
    }
    if (m_destroySocket < 0 || ::bind(m_destroySocket, reinterpret_cast<sockaddr *>(&groups), sizeof groups) != 0) {
        // Without the groups closed sockets are noticed by their absence,
        // with the counts of the last poll.
        qCWarning(lcNetworkExtension, "Can't watch closing sockets: %s", std::strerror(errno));
        if (m_destroySocket >= 0)
            ::close(m_destroySocket);
        m_destroySocket = -1;
    } else {
        // The notifier is parented to this object, and stop deletes it before its descriptor is
        // closed.
        m_destroyNotifier = new QSocketNotifier(m_destroySocket, QSocketNotifier::Read, this);
        connect(m_destroyNotifier, &QSocketNotifier::activated, this, &SockDiagFlowSource::readClosed);
    }

    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &SockDiagFlowSource::poll);
    m_timer->start(m_pollIntervalMilliseconds);
    poll();
    return std::nullopt;
}

void SockDiagFlowSource::stop()
{
    // Timer and notifier are deleted before the descriptors close, so neither poll nor readClosed
    // fires on a closed descriptor; every step can repeat, so start and the destructor both call
    // this.
    delete m_timer;
    m_timer = nullptr;
    delete m_destroyNotifier;
    m_destroyNotifier = nullptr;
    if (m_destroySocket >= 0)
        ::close(m_destroySocket);
    if (m_dumpSocket >= 0)
        ::close(m_dumpSocket);
    m_destroySocket = -1;
    m_dumpSocket = -1;
    m_handler = nullptr;
}

// The identifier is the cookie's eight bytes in host order, the same for a socket in every poll
// and in its closing report. Without an owner, no audit token is set.
FilterFlow SockDiagFlowSource::makeFlow(const SocketRecord &socket, std::optional<quint32> owner) const
{
    FilterFlow flow;
    flow.identifier = QByteArray(reinterpret_cast<const char *>(&socket.cookie), sizeof socket.cookie);
    if (owner)
        flow.sourceAppAuditToken = auditTokenForPid(*owner);
    flow.remoteAddress = remoteAddressText(socket);
    flow.ownerUid = socket.uid;
    return flow;
}

void SockDiagFlowSource::poll()
{
    // Both dumps must succeed before beginScan, so a half-listed poll never brackets a scan.
    if (!m_handler || m_dumpSocket < 0)
        return;
    std::vector<SocketRecord> sockets;
    for (const int family : {AF_INET, AF_INET6}) {
        std::optional<std::vector<SocketRecord>> part =
            dumpSockets(m_dumpSocket, m_sequence, family, IPPROTO_TCP, CountedStates, true);
        // A failed dump says nothing about which sockets closed.
        if (!part)
            return;
        sockets.insert(sockets.end(), part->begin(), part->end());
    }
    m_flows.beginScan();

    // Owners are looked up only for sockets not seen before: the full /proc
    // walk is costly on a busy machine.
    QSet<quint64> unknownInodes;
    for (const SocketRecord &socket : sockets) {
        // Known and already closed cookies are left out, so a later poll searches /proc only for
        // sockets it has not met.
        if (socket.inode != 0 && !m_flows.contains(socket.cookie) && !m_flows.isClosed(socket.cookie))
            unknownInodes.insert(socket.inode);
    }
    QHash<quint64, quint32> owners;
    if (!unknownInodes.isEmpty()) {
        // m_ownerScans counts only polls that actually walked /proc, which happens only when some
        // socket is new.
        owners = findSocketOwners(m_procRoot, unknownInodes);
        ++m_ownerScans;
    }

    for (const SocketRecord &socket : sockets) {
        // Sockets whose reply carried no usable tcp_info are not reported, and closed cookies are
        // not revived.
        if (!socket.hasCounts || m_flows.isClosed(socket.cookie))
            continue;
        // No inode yet: a connection still waiting in a listener's queue,
        // whose owner shows up once it is accepted. Should it close first,
        // its closing report counts it.
        if (!m_flows.contains(socket.cookie) && socket.inode == 0)
            continue;
        // The flow is built through a callback from this poll's owner search. A socket already
        // known was not searched, so its lookup here finds no owner.
        m_flows.seen(*m_handler, socket.cookie, {socket.bytesReceived, socket.bytesAcked}, [&] {
            const auto owner = owners.constFind(socket.inode);
            return makeFlow(socket, owner != owners.constEnd() ? std::optional(*owner) : std::nullopt);
        });
    }
    m_flows.endScan(*m_handler);
}

// Reads the nonblocking socket until recv returns nothing, closing each reported socket with the
// counts its destroy message carried.
void SockDiagFlowSource::readClosed()
{
    if (m_destroySocket < 0)
        return;
    QByteArray buffer(ReceiveBufferBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t received = ::recv(m_destroySocket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == ENOBUFS))
            continue; // ENOBUFS: some reports were lost; polls notice those sockets' absence
        if (received <= 0)
            return;
        const SockDiagBatch batch = parseSockDiag(buffer.constData(), received);
        for (const SocketRecord &socket : batch.sockets)
            close(socket.cookie, socket);
    }
}

// Cookies already closed are ignored. A flow FlowBook knows is closed with the final counts and
// remembered. An unknown cookie is remembered as well, and reported once, without an owner, only
// when counts arrived.
void SockDiagFlowSource::close(quint64 cookie, std::optional<SocketRecord> final)
{
    if (!m_handler || m_flows.isClosed(cookie))
        return;
    const bool counted = final && final->hasCounts;
    const std::optional<FlowBook::Counts> counts =
        counted ? std::optional(FlowBook::Counts{final->bytesReceived, final->bytesAcked}) : std::nullopt;
    if (std::optional<FilterFlow> flow = m_flows.close(*m_handler, cookie, counts)) {
        m_flows.remember(cookie, std::move(*flow));
        return;
    }
    // Born and gone between two polls: its owner can no longer be found.
    const FilterFlow flow = counted ? makeFlow(*final, std::nullopt) : FilterFlow{};
    m_flows.remember(cookie, flow);
    if (counted)
        m_handler->handleReport(FilterReport{&flow, FilterReportEvent::FlowClosed, counts->bytesIn, counts->bytesOut});
}
