// SPDX-License-Identifier: MIT
#include <cstring>
#include <random>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/counting/socket_owners.h"

namespace {

TEST(SocketOwners, ReadsInodesOnlyFromWellFormedSocketLinks)
{
    // The inode is the decimal number between "socket:[" and "]". Values above 2^64 - 1, empty or
    // non-digit numbers, a missing bracket and other link kinds all give 0.
    const QList<std::pair<QByteArray, quint64>> cases{
        {"socket:[12345]", 12345},
        {"socket:[18446744073709551615]", 18446744073709551615ull},
        {"socket:[18446744073709551616]", 0},
        {"socket:[]", 0},
        {"socket:[12a]", 0},
        {"socket:[12", 0},
        {"pipe:[12]", 0},
        {"/dev/null", 0},
    };
    for (const auto &[link, inode] : cases)
        EXPECT_EQ(socketInode(link.constData(), link.size()), inode) << link.constData();
}

TEST(SocketOwners, FindsTheProcessesHoldingTheWantedSockets)
{
    QTemporaryDir proc;
    // Creates <pid>/fd/<number> as a symlink to target, which need not exist.
    const auto fd = [&](const QString &pid, const QString &number, const QString &target) {
        QDir(proc.path()).mkpath(pid + QStringLiteral("/fd"));
        ASSERT_TRUE(QFile::link(target, proc.filePath(pid + QStringLiteral("/fd/") + number)));
    };
    fd(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("/dev/null"));
    fd(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("socket:[100]"));
    fd(QStringLiteral("34"), QStringLiteral("5"), QStringLiteral("socket:[200]"));
    fd(QStringLiteral("self"), QStringLiteral("5"), QStringLiteral("socket:[300]"));
    // A process folder with no fd folder must simply be passed over.
    QDir(proc.path()).mkpath(QStringLiteral("56"));

    const QHash<quint64, quint32> owners = findSocketOwners(proc.path(), {100, 200, 300});
    // Socket 300 is held only under "self", not a numeric pid, so it has no owner. A missing root
    // yields nothing.
    EXPECT_EQ(owners, (QHash<quint64, quint32>{{100, 12}, {200, 34}}));
    EXPECT_TRUE(findSocketOwners(proc.path() + QStringLiteral("/none"), {100}).isEmpty());
}

// A user's hoard of descriptors costs only the search for that user's
// sockets, and a bounded amount; a process that may not be dumped (its
// /proc folder root's) counts as the user its status names.
TEST(SocketOwners, SearchesEachUsersProcessesAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the fake processes their users needs root";
    QTemporaryDir proc;
    const auto process = [&](const QString &pid, uid_t owner, const QList<quint64> &sockets) {
        QDir(proc.path()).mkpath(pid + QStringLiteral("/fd"));
        int number = 0;
        for (const quint64 inode : sockets)
            QFile::link(QStringLiteral("socket:[%1]").arg(inode),
                        proc.filePath(pid + QStringLiteral("/fd/") + QString::number(number++)));
        // The folder's owner stands for the fake process's user.
        ASSERT_EQ(::chown(QFile::encodeName(proc.filePath(pid)).constData(), owner, owner), 0);
    };
    QList<quint64> hoard;
    for (quint64 inode = 1; inode <= 20; ++inode)
        hoard.append(inode);
    process(QStringLiteral("10"), 1000, hoard);
    process(QStringLiteral("20"), 2000, {500});
    process(QStringLiteral("30"), 0, {600});
    QFile status(proc.filePath(QStringLiteral("30/status")));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    // Folder 30 belongs to root, so its status file's Uid line, 2000, decides its user.
    status.write("Name:\tquiet\nUmask:\t0022\nUid:\t2000\t2000\t2000\t2000\nGid:\t2000\t2000\t2000\t2000\n");
    status.close();
    // Held by a process of another user than the socket's.
    process(QStringLiteral("40"), 2000, {700});

    // Maps each wanted socket inode to the uid that owns the socket.
    QHash<quint64, quint32> wanted{{500, 2000}, {600, 2000}, {700, 1000}};
    for (const quint64 inode : hoard)
        wanted.insert(inode, 1000);
    // With a limit of 5, user 1000's twenty sockets yield only five owners, while users 2000's
    // sockets are still found, including the root-owned process counted as 2000. Socket 700 is
    // held by a process of user 2000 but belongs to user 1000, so it is never matched.
    const QHash<quint64, quint32> bounded = findSocketOwnersByUser(proc.path(), wanted, 5);
    EXPECT_EQ(bounded.value(500), 20u);
    EXPECT_EQ(bounded.value(600), 30u);
    EXPECT_FALSE(bounded.contains(700));
    // Five descriptors of the hoarder's read, each one of its sockets.
    EXPECT_EQ(bounded.size(), 2 + 5);

    // With a high enough limit, all twenty of the hoarder's sockets are found.
    const QHash<quint64, quint32> all = findSocketOwnersByUser(proc.path(), wanted, 1000);
    EXPECT_EQ(all.size(), 2 + 20);
    EXPECT_FALSE(all.contains(700));
}

// One sock_diag message as the kernel builds it, with the given attributes.
QByteArray message(quint64 cookie, quint32 inode, const QList<std::pair<quint16, QByteArray>> &attributes,
                   quint32 uid = 0)
{
    inet_diag_msg diag = {};
    diag.idiag_family = AF_INET;
    diag.idiag_inode = inode;
    diag.idiag_uid = uid;
    // The 64-bit cookie is stored as two 32-bit halves, low half first.
    diag.id.idiag_cookie[0] = quint32(cookie);
    diag.id.idiag_cookie[1] = quint32(cookie >> 32);
    diag.id.idiag_dst[0] = htonl(0xC0000201); // 192.0.2.1
    QByteArray payload(reinterpret_cast<const char *>(&diag), sizeof diag);
    // Pads the fixed part to netlink alignment before the attributes start.
    payload.append(QByteArray(NLMSG_ALIGN(sizeof diag) - sizeof diag, '\0'));
    for (const auto &[type, value] : attributes) {
        // The attribute length counts the header and value but not the padding that follows.
        nlattr attribute{quint16(NLA_HDRLEN + value.size()), type};
        payload.append(reinterpret_cast<const char *>(&attribute), sizeof attribute);
        payload.append(value);
        payload.append(QByteArray(NLA_ALIGN(value.size()) - value.size(), '\0'));
    }
    // The message length covers its own header; the sequence number is 1.
    nlmsghdr header{quint32(NLMSG_HDRLEN + payload.size()), SOCK_DIAG_BY_FAMILY, 0, 1, 0};
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

QByteArray done()
{
    // The end-of-dump message carries no payload, and it is what sets batch.done.
    nlmsghdr header{NLMSG_HDRLEN, NLMSG_DONE, 0, 1, 0};
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header);
}

QByteArray tcpInfo(qsizetype size, quint64 received, quint64 acked)
{
    tcp_info info = {};
    info.tcpi_bytes_received = received;
    info.tcpi_bytes_acked = acked;
    QByteArray bytes(reinterpret_cast<const char *>(&info), sizeof info);
    // Growing fills the bytes past tcp_info with 0x7f; shrinking cuts the counters off.
    bytes.resize(size, '\x7f');
    return bytes;
}

TEST(SockDiagParse, ReadsCountsFromLongerAndShorterTcpInfo)
{
    // The first message carries an unknown attribute type, 99, that must be skipped. The second
    // has a 100-byte info, and the third has no attributes at all.
    const QByteArray buffer = message(1, 10, {{99, "unknown"}, {INET_DIAG_INFO, tcpInfo(280, 2000, 1000)}}, 1001)
        + message(0x100000002ull, 11, {{INET_DIAG_INFO, tcpInfo(100, 5, 5)}}) + message(3, 0, {}) + done();
    const SockDiagBatch batch = parseSockDiag(buffer.constData(), buffer.size());
    EXPECT_TRUE(batch.done);
    ASSERT_EQ(batch.sockets.size(), 3u);
    EXPECT_EQ(batch.sockets[0].cookie, 1u);
    EXPECT_EQ(batch.sockets[0].inode, 10u);
    EXPECT_EQ(batch.sockets[0].uid, 1001u);
    EXPECT_EQ(batch.sockets[1].uid, 0u);
    EXPECT_EQ(remoteAddressText(batch.sockets[0]), QStringLiteral("192.0.2.1"));
    EXPECT_TRUE(batch.sockets[0].hasCounts);
    EXPECT_EQ(batch.sockets[0].bytesReceived, 2000);
    EXPECT_EQ(batch.sockets[0].bytesAcked, 1000);
    // A cookie above 32 bits checks that both halves are joined in order.
    EXPECT_EQ(batch.sockets[1].cookie, 0x100000002ull);
    EXPECT_FALSE(batch.sockets[1].hasCounts); // too short to hold the byte counters
    EXPECT_FALSE(batch.sockets[2].hasCounts);
}

TEST(SockDiagParse, PrintsRemoteAddressesAsTheirFamilyDoes)
{
    SocketRecord socket;
    socket.family = AF_INET6;
    socket.remote = {htonl(0x20010db8), 0, 0, htonl(1)};
    EXPECT_EQ(remoteAddressText(socket), QStringLiteral("2001:db8::1"));
    // An IPv4-mapped IPv6 address is printed as plain IPv4.
    socket.remote = {0, 0, htonl(0xffff), htonl(0xC0000201)};
    EXPECT_EQ(remoteAddressText(socket), QStringLiteral("192.0.2.1"));
    socket.family = AF_UNIX;
    EXPECT_EQ(remoteAddressText(socket), QString());
}

TEST(SockDiagParse, SurvivesTruncatedAndScrambledBuffers)
{
    const QByteArray buffer = message(1, 10, {{INET_DIAG_INFO, tcpInfo(280, 2000, 1000)}})
        + message(2, 11, {{INET_DIAG_INFO, tcpInfo(232, 1, 1)}}) + done();
    // Every proper prefix of the buffer loses the end-of-dump message, so done must stay false and
    // nothing may be read past the cut.
    for (qsizetype length = 0; length < buffer.size(); ++length) {
        const QByteArray cut = buffer.left(length);
        const SockDiagBatch batch = parseSockDiag(cut.constData(), cut.size());
        EXPECT_FALSE(batch.done);
    }
    // A fixed seed repeats the same scrambles each run; only surviving them is checked.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QByteArray scrambled = buffer;
        for (int flips = 0; flips < 4; ++flips)
            scrambled[random() % scrambled.size()] = char(random());
        parseSockDiag(scrambled.constData(), scrambled.size());
    }
}

} // namespace
