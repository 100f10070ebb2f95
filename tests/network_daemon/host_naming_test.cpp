// SPDX-License-Identifier: MIT
#include <cstddef>
#include <vector>

#include <netinet/in.h>

#include <gtest/gtest.h>

#include <QHash>

#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/ebpf/host_naming.h"
#include "network_daemon/naming/client_hello.h"
#include "network_daemon/naming/dns_answer.h"
#include "network_daemon/naming/pending_queries.h"
#include "network_daemon/naming/resolved_names.h"
#include "parser_fuzz.h"
#include "wire_messages.h"

namespace {

// Hands a whole message to parseDnsAnswer as one UDP payload.
std::optional<QList<DnsAddressName>> parse(const QByteArray &message)
{
    return parseDnsAnswer(message.constData(), message.size());
}

// The question asks for "Files.Example.TEST", which leads through two CNAMEs to edge.cdn.test.
// Each of its two A records is named after the lower-cased name asked for and keeps its TTL of 30.
// other.test's address is dropped because no CNAME in the chain leads to it.
TEST(DnsAnswer, NamesEachAddressAfterTheNameAskedForThroughItsCnameChain)
{
    using namespace wire;
    const QString asked = QStringLiteral("Files.Example.TEST");
    const std::optional<QList<DnsAddressName>> answer = parse(dnsResponse(
        asked,
        {cname(asked, QStringLiteral("a.cdn.test")),
         cname(QStringLiteral("a.cdn.test"), QStringLiteral("edge.cdn.test")),
         a(QStringLiteral("edge.cdn.test"), 127, 0, 0, 2, 30), a(QStringLiteral("edge.cdn.test"), 127, 0, 0, 3, 30),
         // An address of a name outside the chain: not what was asked.
         a(QStringLiteral("other.test"), 127, 0, 0, 4)}));
    ASSERT_TRUE(answer);
    const QList<DnsAddressName> expected = {{QStringLiteral("127.0.0.2"), QStringLiteral("files.example.test"), 30},
                                            {QStringLiteral("127.0.0.3"), QStringLiteral("files.example.test"), 30}};
    EXPECT_EQ(*answer, expected);
}

TEST(DnsAnswer, ReadsIpv6AndCompressedNamesAndTcpFraming)
{
    using namespace wire;
    // An AAAA record whose owner is a pointer to the question's name.
    QByteArray message = dnsResponse(QStringLiteral("v6.example.test"), {});
    // Byte 7 is the low byte of the header's answer count, so the message now claims one answer,
    // which the appends below supply by hand.
    message[7] = 1;
    // 0xc00c is a compression pointer to offset 12, where the question's name starts right after
    // the 12-byte header.
    appendU16(message, 0xc00c);
    // Type 28 is AAAA and class 1 is IN. The 32-bit TTL is written as 0 then 60, and the address
    // takes the 16 bytes that follow.
    appendU16(message, 28);
    appendU16(message, 1);
    appendU16(message, 0);
    appendU16(message, 60);
    appendU16(message, 16);
    message += QByteArray::fromHex("20010db8000000000000000000000001");
    const std::optional<QList<DnsAddressName>> answer = parse(message);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1);
    EXPECT_EQ(answer->at(0).address, QStringLiteral("2001:db8::1"));
    EXPECT_EQ(answer->at(0).name, QStringLiteral("v6.example.test"));

    // Over TCP the same message goes behind a two-byte length and must parse to the same list.
    QByteArray stream;
    appendU16(stream, int(message.size()));
    stream += message;
    const std::optional<QList<DnsAddressName>> overTcp = parseDnsStream(stream.constData(), stream.size());
    ASSERT_TRUE(overTcp);
    EXPECT_EQ(*overTcp, *answer);
}

// Each case must give no result or an empty list. Queries, error answers and truncated answers
// carry no usable address, and damaged messages must fail without reading past their end.
TEST(DnsAnswer, GivesNoNameForQueriesFailuresAndBrokenMessages)
{
    using namespace wire;
    const QString asked = QStringLiteral("x.example.test");
    const QList<Record> answers = {a(asked, 127, 0, 0, 9)};
    struct Case
    {
        const char *what;
        QByteArray message;
    };
    QByteArray loop = dnsResponse(asked, {});
    loop[7] = 1;
    // The pointer goes to its own offset, so following it unguarded would never end.
    appendU16(loop, 0xc000 | int(loop.size())); // a pointer to itself
    QByteArray forward = dnsResponse(asked, {});
    forward[7] = 1;
    // This pointer aims two bytes past its own start, at bytes the message does not have.
    appendU16(forward, 0xc000 | int(forward.size() + 2));
    QByteArray badLength = dnsResponse(asked, answers);
    // Five bytes from the end is the low byte of the last record's data length. Setting it to 5
    // makes an A record claim more than its four bytes.
    badLength[badLength.size() - 5] = 5; // A record of 5 bytes
    QByteArray oddName = dnsResponse(asked, answers);
    // Byte 12 is the first label's length, so byte 13 is the first character of the question's
    // name.
    oddName[13] = ' ';
    const Case cases[] = {
        {"a query", dnsResponse(asked, answers, 0x0100)},
        {"NXDOMAIN", dnsResponse(asked, answers, 0x8183)},
        {"truncated flag", dnsResponse(asked, answers, 0x8380)},
        {"cut short", dnsResponse(asked, answers).chopped(1)},
        {"pointer loop", loop},
        {"forward pointer", forward},
        {"A record of wrong size", badLength},
        {"name with a space", oddName},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        const std::optional<QList<DnsAddressName>> answer = parse(c.message);
        EXPECT_TRUE(!answer || answer->isEmpty()) << c.what;
    }
}

// parseDnsQuestion reads the id, lower-cased name, type and class the same way from a query or an
// answer. The expected id is the one the dnsResponse helper writes.
TEST(DnsQuestion, ReadsTheQuestionOfQueriesAndAnswersAlike)
{
    using namespace wire;
    const QByteArray answer =
        dnsResponse(QStringLiteral("Files.Example.TEST"), {a(QStringLiteral("files.example.test"), 1, 2, 3, 4)});
    // The query is the 12-byte header, the encoded name and 4 bytes of type and class, cut from
    // the front of the answer.
    QByteArray query = answer.left(12 + dnsName(QStringLiteral("files.example.test")).size() + 4);
    // Byte 2 holds the high flag bits; 1 keeps only recursion desired and clears the response bit.
    // Byte 3 clears the low flags, and byte 7 zeroes the answer count.
    query[2] = 1; // a query, recursion desired
    query[3] = 0;
    query[7] = 0;
    const DnsQuestion expected{0x4b49, QStringLiteral("files.example.test"), 1, 1};
    EXPECT_EQ(parseDnsQuestion(query.constData(), query.size()), expected);
    EXPECT_EQ(parseDnsQuestion(answer.constData(), answer.size()), expected);
    // Two questions, none, or a cut name: no question.
    QByteArray two = query;
    // Byte 5 is the low byte of the question count.
    two[5] = 2;
    EXPECT_FALSE(parseDnsQuestion(two.constData(), two.size()));
    QByteArray none = query;
    none[5] = 0;
    EXPECT_FALSE(parseDnsQuestion(none.constData(), none.size()));
    // One byte short cuts into the class, so the question is incomplete.
    EXPECT_FALSE(parseDnsQuestion(query.constData(), query.size() - 1));
    // Over TCP, each message behind its length.
    QByteArray stream;
    appendU16(stream, int(query.size()));
    stream += query;
    appendU16(stream, int(answer.size()));
    stream += answer;
    // splitDnsStream cuts the stream at each two-byte length, so the second view is the answer.
    const std::optional<QList<QByteArrayView>> messages = splitDnsStream(stream.constData(), stream.size());
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 2);
    EXPECT_EQ(parseDnsQuestion(messages->at(1).data(), messages->at(1).size()), expected);
    // Without its last byte the second message is shorter than its length claims, and the whole
    // split fails.
    EXPECT_FALSE(splitDnsStream(stream.constData(), stream.size() - 1));
}

// add takes a user, a socket and the question sent. answer succeeds only for the same socket with
// the same id, name and type. It uses the question up, so a second identical answer fails.
TEST(PendingQueries, LetsOnlyTheQuestionAskedBeAnsweredOnceAndKeepsEachUsersShare)
{
    const DnsQuestion asked{7, QStringLiteral("files.example.test"), 1, 1};
    PendingQueries pending;
    pending.add(1000, 42, asked);
    const struct
    {
        const char *name;
        quint64 socket;
        DnsQuestion answered;
    } others[] = {
        {"another name", 42, {7, QStringLiteral("www.trusted-vendor.example"), 1, 1}},
        {"another id", 42, {8, QStringLiteral("files.example.test"), 1, 1}},
        {"another type", 42, {7, QStringLiteral("files.example.test"), 28, 1}},
        {"another socket", 43, asked},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_FALSE(pending.answer(other.socket, other.answered));
    }
    EXPECT_TRUE(pending.answer(42, asked));
    EXPECT_FALSE(pending.answer(42, asked));

    // A socket keeps its last few questions.
    for (quint16 id = 0; id < PendingQueries::PerSocket + 2; ++id)
        pending.add(1000, 42, DnsQuestion{id, asked.name, 1, 1});
    // Socket 42 now has had PerSocket + 2 questions, ids 0 to PerSocket + 1. The oldest are
    // dropped, so id 0 no longer answers while the newest still does.
    EXPECT_FALSE(pending.answer(42, DnsQuestion{0, asked.name, 1, 1}));
    EXPECT_TRUE(pending.answer(42, DnsQuestion{PendingQueries::PerSocket + 1, asked.name, 1, 1}));

    // One user asking from ever more sockets pushes out only its own.
    pending.add(1001, 1, asked);
    // User 65534 adds a question on each of Sockets + 100 sockets, pushing out only its own
    // oldest. User 1001's socket 1 and user 1000's socket 42 stay, which the bound's 2 of slack
    // allows for.
    for (quint64 socket = 100; socket < 100 + PendingQueries::Sockets + 100; ++socket)
        pending.add(65534, socket, asked);
    EXPECT_LE(pending.socketCount(), PendingQueries::SocketsPerUser + 2);
    EXPECT_TRUE(pending.answer(1, asked));
    // Socket 100 was the flood's first and is gone; the last, 100 + Sockets + 99, still answers.
    EXPECT_FALSE(pending.answer(100, asked));
    EXPECT_TRUE(pending.answer(100 + PendingQueries::Sockets + 99, asked));
}

// clientHelloServerName returns the server name lower-cased. A hello with no name, an address
// literal, a name with a space or one starting with a dot gives nullopt.
TEST(ClientHello, FindsTheServerNameAndNothingElse)
{
    const QByteArray hello = wire::clientHello(QStringLiteral("WWW.Example.com"));
    EXPECT_EQ(clientHelloServerName(hello.constData(), hello.size()), QStringLiteral("www.example.com"));

    for (const QString &unnamed :
         {QString(), QStringLiteral("192.0.2.1"), QStringLiteral("bad host"), QStringLiteral(".x")}) {
        const QByteArray other = wire::clientHello(unnamed);
        EXPECT_EQ(clientHelloServerName(other.constData(), other.size()), std::nullopt) << unnamed.toStdString();
    }
    // Not a handshake record, or not a ClientHello.
    QByteArray notHandshake = hello;
    // Byte 0 is the TLS record's content type; 0x17 marks application data, not a handshake.
    notHandshake[0] = 0x17;
    QByteArray serverHello = hello;
    // Byte 5, right after the five-byte record header, is the handshake type; 2 is ServerHello.
    serverHello[5] = 2;
    for (const QByteArray &other : {notHandshake, serverHello})
        EXPECT_EQ(clientHelloServerName(other.constData(), other.size()), std::nullopt);
}

TEST(ResolvedNames, PrefersTheProgramsOwnLookupThenTheSystemResolversAndForgetsAfterTheTtl)
{
    ResolvedNames names;
    constexpr quint32 User = 1000;
    constexpr quint32 Other = 1001;
    constexpr quint32 Resolver = 990;
    const QString browser = QStringLiteral("/usr/bin/browser");
    const QString mail = QStringLiteral("/usr/bin/mail");
    names.add(User, browser, {{QStringLiteral("192.0.2.1"), QStringLiteral("www.example.com"), 600}}, 1000);
    names.add(User, mail, {{QStringLiteral("192.0.2.1"), QStringLiteral("mail.example.net"), 600}}, 1001);
    names.add(Resolver, QStringLiteral("/usr/lib/systemd/systemd-resolved"),
              {{QStringLiteral("192.0.2.1"), QStringLiteral("edge.example.org"), 600}}, 1001, true);

    // Each program sees the name from its own lookup, though mail's came later.
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.1"), 1002), QStringLiteral("www.example.com"));
    EXPECT_EQ(names.nameFor(User, mail, QStringLiteral("192.0.2.1"), 1002), QStringLiteral("mail.example.net"));
    // Another user's lookup names nothing of this user's; a program that
    // never asked gets the system resolver's name.
    EXPECT_EQ(names.nameFor(Other, browser, QStringLiteral("192.0.2.1"), 1002), QStringLiteral("edge.example.org"));
    EXPECT_EQ(names.nameFor(User, QStringLiteral("/usr/bin/curl"), QStringLiteral("192.0.2.1"), 1002),
              QStringLiteral("edge.example.org"));
    // An address nobody resolved gives an empty string.
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.2"), 1002), QString());

    // A TTL of 600 added at 1000 holds through 1600, so at 1601 the name is gone.
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.1"), 1000 + 601), QString());
    // A short TTL still holds for the minimum time, a long one a day at most.
    names.add(User, browser, {{QStringLiteral("192.0.2.3"), QStringLiteral("short.example.com"), 1}}, 2000);
    // The largest TTL the test writes is cut to MaximumSeconds.
    names.add(User, browser, {{QStringLiteral("192.0.2.4"), QStringLiteral("long.example.com"), 0x7fffffff}}, 2000);
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.3"), 2000 + ResolvedNames::MinimumSeconds - 1),
              QStringLiteral("short.example.com"));
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.4"), 2000 + ResolvedNames::MaximumSeconds - 1),
              QStringLiteral("long.example.com"));
    EXPECT_EQ(names.nameFor(User, browser, QStringLiteral("192.0.2.4"), 2000 + ResolvedNames::MaximumSeconds),
              QString());
    // Every entry has expired by this time, so prune empties the table.
    names.prune(2000 + ResolvedNames::MaximumSeconds);
    EXPECT_EQ(names.size(), 0);
}

// A flood of answers to one user flushes neither another user's names nor
// the system resolver's, and within the flood the least recently used go.
TEST(ResolvedNames, StaysBoundedUnderAFloodOfAnswersAndKeepsTheOthersNames)
{
    // User 0's entry and the resolver's sit outside the flood, which is 3 * MaxEntriesPerUser
    // answers to user 65534's /p.
    ResolvedNames names;
    names.add(0, QStringLiteral("/usr/bin/apt"),
              {{QStringLiteral("192.0.2.1"), QStringLiteral("deb.example.org"), 600}}, 0);
    names.add(990, QStringLiteral("/resolver"),
              {{QStringLiteral("192.0.2.2"), QStringLiteral("system.example.org"), 600}}, 0, true);
    names.add(65534, QStringLiteral("/p"), {{QStringLiteral("kept"), QStringLiteral("kept.test"), 600}}, 0);
    for (int i = 0; i < 3 * ResolvedNames::MaxEntriesPerUser; ++i) {
        names.add(65534, QStringLiteral("/p"), {{QString::number(i), QStringLiteral("n.test"), 600}}, 0);
        // Looking up "kept" every hundred answers keeps it recently used, so eviction passes it by
        // while older flood entries go.
        if (i % 100 == 0) {
            ASSERT_EQ(names.nameFor(65534, QStringLiteral("/p"), QStringLiteral("kept"), 1),
                      QStringLiteral("kept.test"));
        }
    }
    // The flooding user is held to its cap, leaving room only for the few other entries.
    EXPECT_LE(names.size(), ResolvedNames::MaxEntriesPerUser + 3);
    EXPECT_EQ(names.nameFor(0, QStringLiteral("/usr/bin/apt"), QStringLiteral("192.0.2.1"), 1),
              QStringLiteral("deb.example.org"));
    EXPECT_EQ(names.nameFor(0, QStringLiteral("/usr/bin/apt"), QStringLiteral("192.0.2.2"), 1),
              QStringLiteral("system.example.org"));
    // "0" was the flood's first and least recently used entry, so it has been evicted.
    EXPECT_EQ(names.nameFor(65534, QStringLiteral("/p"), QStringLiteral("0"), 1), QString());
}

// Garbage and cut messages never crash a parser and never name a flow.
TEST(WireParsers, SurviveAFewSecondsOfBadInput)
{
    // The seed is gtest's random seed, so a failing run can be repeated with the same
    // --gtest_random_seed. The two-second run must get through more than a thousand inputs and
    // name none of them.
    const FuzzResult result = fuzzWireParsers(2.0, unsigned(::testing::UnitTest::GetInstance()->random_seed()));
    EXPECT_GT(result.inputs, 1000);
    EXPECT_EQ(result.namedBadInput, 0);
}

// What the kernel programs capture, as they send it: the socket's cookie,
// owner and executable, then the payload.
struct Capture
{
    // The defaults describe a UDP DNS answer on socket cookie 7, for user 1000 and the executable
    // with inode 11, from a socket of known owner.
    quint32 kind = KIVIMO_EVENT_DNS;
    quint64 cookie = 7;
    quint32 uid = 1000;
    quint64 inode = 11;
    QByteArray payload;
    // When false, the event carries no KIVIMO_FLOW_OWNED flag.
    bool owned = true;
    int protocol = IPPROTO_UDP;
};

// Fills the event header as a capture arrives: the length field states the payload size, and the
// payload follows the header directly.
QByteArray captured(const Capture &capture)
{
    kivimo_capture_event event = {};
    event.kind = capture.kind;
    event.length = quint32(capture.payload.size());
    event.cookie = capture.cookie;
    event.tgid = 4242;
    event.flags = capture.owned ? KIVIMO_FLOW_OWNED : 0;
    event.executable.inode = capture.inode;
    event.executable.device = 1;
    event.uid = capture.uid;
    event.protocol = quint32(capture.protocol);
    // Copying up to offsetof(data), not sizeof, keeps whatever room the data member takes in the
    // struct out of the event.
    QByteArray bytes(reinterpret_cast<const char *>(&event), offsetof(kivimo_capture_event, data));
    return bytes + capture.payload;
}

// Puts a two-byte length in front of one DNS message, as TCP carries it.
QByteArray framed(const QByteArray &message)
{
    QByteArray stream;
    wire::appendU16(stream, int(message.size()));
    return stream + message;
}

// Each case builds a fresh HostNaming, feeds it the captures, then asks for the name of a flow on
// socket 9 to 127.0.0.2. A DNS name reaches the flow only if the answer matches a query from the
// same socket and question. The same user and program must have made the lookup, or it was made
// under uid 990. A TLS name comes only from the flow's own socket.
TEST(HostNaming, NamesAFlowOnlyFromItsOwnProgramsAnsweredQueriesOrItsTlsName)
{
    using namespace wire;
    const QString asked = QStringLiteral("files.example.test");
    // Flags 0x0100 and no answers make this the query that the answer below responds to.
    const QByteArray query = dnsResponse(asked, {}, 0x0100);
    const QByteArray answer = dnsResponse(asked, {a(asked, 127, 0, 0, 2)});
    const QByteArray otherAnswer =
        dnsResponse(QStringLiteral("other.test"), {a(QStringLiteral("other.test"), 127, 0, 0, 2)});
    const QByteArray hello = clientHello(QStringLiteral("www.example.com"));
    constexpr quint64 Browser = 11;
    constexpr quint64 Mail = 12;
    // dns and queried build captures from the browser's executable on socket 7 for user 1000.
    const auto dns = [](const QByteArray &payload) { return Capture{KIVIMO_EVENT_DNS, 7, 1000, Browser, payload}; };
    const auto queried = [&] { return Capture{KIVIMO_EVENT_QUERY, 7, 1000, Browser, query}; };
    const struct
    {
        const char *name;
        QList<Capture> captures;
        // The flow asked about: its socket, user and program, to 127.0.0.2.
        quint64 cookie;
        quint32 uid;
        QString program;
        QString expected;
    } cases[] = {
        {"a query and its answer", {queried(), dns(answer)}, 9, 1000, QStringLiteral("/usr/bin/browser"), asked},
        {"an answer nobody asked for", {dns(answer)}, 9, 1000, QStringLiteral("/usr/bin/browser"), {}},
        {"an answer to another socket's query",
         {queried(), Capture{KIVIMO_EVENT_DNS, 8, 1000, Browser, answer}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"an answer to another question",
         {queried(), dns(otherAnswer)},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"the captures of a socket of no known owner",
         {Capture{KIVIMO_EVENT_QUERY, 7, 1000, Browser, query, false},
          Capture{KIVIMO_EVENT_DNS, 7, 1000, Browser, answer, false}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"another program's lookup", {queried(), dns(answer)}, 9, 1000, QStringLiteral("/usr/bin/mail"), {}},
        {"the lookup of the program the answer came to",
         {Capture{KIVIMO_EVENT_QUERY, 7, 1000, Mail, query}, Capture{KIVIMO_EVENT_DNS, 7, 1000, Mail, answer}},
         9,
         1000,
         QStringLiteral("/usr/bin/mail"),
         asked},
        {"another user's lookup",
         {Capture{KIVIMO_EVENT_QUERY, 7, 1001, Browser, query}, Capture{KIVIMO_EVENT_DNS, 7, 1001, Browser, answer}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"the system resolver's lookup, for any program",
         {Capture{KIVIMO_EVENT_QUERY, 7, 990, Mail, query}, Capture{KIVIMO_EVENT_DNS, 7, 990, Mail, answer}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         asked},
        {"over TCP, each message behind its length",
         {Capture{KIVIMO_EVENT_QUERY, 7, 1000, Browser, framed(query), true, IPPROTO_TCP},
          Capture{KIVIMO_EVENT_DNS, 7, 1000, Browser, framed(answer), true, IPPROTO_TCP}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         asked},
        {"over TCP without the length",
         {Capture{KIVIMO_EVENT_QUERY, 7, 1000, Browser, query, true, IPPROTO_TCP},
          Capture{KIVIMO_EVENT_DNS, 7, 1000, Browser, answer, true, IPPROTO_TCP}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"the TLS name of the flow's own socket",
         {Capture{KIVIMO_EVENT_HELLO, 9, 1000, Browser, hello}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         QStringLiteral("www.example.com")},
        {"the TLS name of another socket",
         {Capture{KIVIMO_EVENT_HELLO, 8, 1000, Browser, hello}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         {}},
        {"a lookup before the TLS name",
         {queried(), dns(answer), Capture{KIVIMO_EVENT_HELLO, 9, 1000, Browser, hello}},
         9,
         1000,
         QStringLiteral("/usr/bin/browser"),
         asked},
    };
    // Inodes map to program paths, so a capture's executable decides whose lookup it is.
    const QHash<quint64, QString> programs = {{Browser, QStringLiteral("/usr/bin/browser")},
                                              {Mail, QStringLiteral("/usr/bin/mail")}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // The lambda turns a capture's executable into a path by its inode. Inodes not in the
        // table give an empty path.
        HostNaming naming([&](const kivimo_executable &executable) { return programs.value(executable.inode); }, 1000);
        for (const Capture &capture : each.captures) {
            const QByteArray event = captured(capture);
            naming.capture(event.constData(), size_t(event.size()), 10);
        }
        // The lookups ran on socket 7, not the flow's socket 9, so their names reach the flow
        // through its address.
        EXPECT_EQ(naming.nameFor(each.cookie, each.uid, each.program, QStringLiteral("127.0.0.2"), 11), each.expected);
    }
}

// A TLS name serves its flow once, so asking again for the same flow gets nothing.
TEST(HostNaming, UsesATlsNameUpWithItsFlowAndReadsNoFurtherThanTheCapture)
{
    const QByteArray hello = wire::clientHello(QStringLiteral("www.example.com"));
    HostNaming naming([](const kivimo_executable &) { return QString(); });
    const QByteArray event = captured(Capture{KIVIMO_EVENT_HELLO, 9, 1000, 11, hello});
    naming.capture(event.constData(), size_t(event.size()), 10);
    EXPECT_EQ(naming.nameFor(9, 1000, {}, QStringLiteral("127.0.0.2"), 11), QStringLiteral("www.example.com"));
    EXPECT_EQ(naming.nameFor(9, 1000, {}, QStringLiteral("127.0.0.2"), 11), QString());

    // A capture cut short of the length it claims names nothing, and reads
    // nothing past its end (the sanitizer would tell).
    for (const qsizetype cut : {qsizetype(0), hello.size() / 2, hello.size() - 1}) {
        // Keeps the header and only cut bytes of the hello, while the header still claims the
        // whole hello.
        const QByteArray shorter = event.left(event.size() - hello.size() + cut);
        // A vector of exactly that size has no spare byte after the data, unlike a QByteArray with
        // its terminating zero. Any read past the end leaves the allocation.
        const std::vector<char> exact(shorter.cbegin(), shorter.cend());
        naming.capture(exact.data(), exact.size(), 10);
        EXPECT_EQ(naming.nameFor(9, 1000, {}, QStringLiteral("127.0.0.2"), 11), QString()) << cut;
    }
}

} // namespace
