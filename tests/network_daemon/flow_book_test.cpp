// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QStringList>

#include "network_daemon/counting/flow_book.h"

namespace {

// Every call of the book as one line: "new <id>", "stats <id> <in> <out>",
// "closed <id> <in> <out>".
struct Recorder final : FlowHandler
{
    // Records the flow's identifier, which the fixture's factory makes unique per flow.
    void handleNewFlow(const FilterFlow &flow) override { lines << QStringLiteral("new %1").arg(id(flow)); }
    // Statistics and closing reports share one format and differ only in the first word.
    void handleReport(const FilterReport &report) override
    {
        const QString kind =
            report.event == FilterReportEvent::FlowClosed ? QStringLiteral("closed") : QStringLiteral("stats");
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(kind, id(*report.flow))
                     .arg(report.bytesInboundCount)
                     .arg(report.bytesOutboundCount);
    }
    // Identifiers are bytes, read as Latin-1 so that each byte maps to one character.
    static QString id(const FilterFlow &flow) { return QString::fromLatin1(flow.identifier); }
    // Taking clears the lines, so each scan's expectation covers only what that scan reported.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;
};

// Each flow made for a cookie gets a fresh identifier, so a remembered flow
// shows as the one it was.
class FlowBookTest : public ::testing::Test
{
protected:
    // The factory runs only when the book wants a new flow. It names the flow "cookie.n", where n
    // counts the flows made for that cookie, so the second flow for cookie 7 is "7.2".
    void see(quint64 cookie, qint64 in, qint64 out)
    {
        book.seen(handler, cookie, {in, out}, [&] {
            return FilterFlow{QStringLiteral("%1.%2").arg(cookie).arg(++made[cookie]).toLatin1(), {}, {}, {}};
        });
    }
    // One scan in which the cookies given are seen with their counts.
    QStringList scan(const QList<std::tuple<quint64, qint64, qint64>> &seen)
    {
        // Everything seen between beginScan and endScan belongs to one scan. endScan is where
        // missed flows are reported closed.
        book.beginScan();
        for (const auto &[cookie, in, out] : seen)
            see(cookie, in, out);
        book.endScan(handler);
        return handler.take();
    }

    FlowBook book;
    Recorder handler;
    QHash<quint64, int> made;
};

TEST_F(FlowBookTest, ANewCookieIsANewFlowWhoseCountsKeepTheirMaximum)
{
    // A first sighting reports the new flow and then its counts.
    EXPECT_EQ(scan({{1, 10, 20}}), (QStringList{"new 1.1", "stats 1.1 10 20"}));
    // Counts keep the larger value in each direction. For cookie 1, in is max(10, 5) = 10 and out
    // is max(20, 30) = 30.
    EXPECT_EQ(scan({{1, 5, 30}, {2, 0, 1}}), (QStringList{"stats 1.1 10 30", "new 2.1", "stats 2.1 0 1"}));
    // Every seen flow is reported in every scan, even when its counts did not change.
    EXPECT_EQ(scan({{1, 15, 0}, {2, 0, 1}}), (QStringList{"stats 1.1 15 30", "stats 2.1 0 1"}));
    EXPECT_EQ(book.size(), 2);
}

TEST_F(FlowBookTest, AFlowMissedTooLongClosesAndIsRememberedForAWhile)
{
    struct Step
    {
        const char *name;
        QList<std::tuple<quint64, qint64, qint64>> seen;
        QStringList reported;
        bool open;
        bool closed;
    };
    // The steps below are written for these two values and would need rewriting if either changed.
    static_assert(FlowBook::MissedScansBeforeClosed == 2 && FlowBook::ClosedMemoryScans == 10);
    // After two missed scans the flow closes with its last counts. Seen again while remembered, it
    // comes back as the same flow 7.1 without the factory being called, and its counts carry on
    // from 3 and 4 to max(5, 3) = 5 and 4. isClosed stays true while the flow is open again.
    const QList<Step> steps{
        {"seen", {{7, 3, 4}}, {"new 7.1", "stats 7.1 3 4"}, true, false},
        {"missed once", {}, {}, true, false},
        {"missed twice: closed with its last counts", {}, {"closed 7.1 3 4"}, false, true},
        {"seen again: the flow it had", {{7, 5, 4}}, {"new 7.1", "stats 7.1 5 4"}, true, true},
        {"missed once again", {}, {}, true, true},
        {"closed again", {}, {"closed 7.1 5 4"}, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(scan(step.seen), step.reported);
        EXPECT_EQ(book.contains(7), step.open);
        EXPECT_EQ(book.isClosed(7), step.closed);
    }
    // Remembered for ten scans after the one it closed in, then forgotten.
    for (quint64 i = 0; i < FlowBook::ClosedMemoryScans; ++i)
        EXPECT_TRUE(scan({}).isEmpty());
    EXPECT_TRUE(book.isClosed(7));
    ASSERT_NE(book.closedFlow(7), nullptr);
    EXPECT_EQ(book.closedFlow(7)->identifier, "7.1");
    // The eleventh scan forgets it. The next sighting then asks the factory for a fresh flow, 7.2.
    scan({});
    EXPECT_FALSE(book.isClosed(7));
    EXPECT_EQ(book.closedFlow(7), nullptr);
    EXPECT_EQ(scan({{7, 1, 1}}), (QStringList{"new 7.2", "stats 7.2 1 1"}));
}

// close reports the larger of the given and the recorded counts. For cookie 1, that is max(12, 10)
// = 12 in and max(5, 20) = 20 out. Without counts the recorded 10 and 20 stand. An unknown cookie
// gives nothing and reports nothing.
TEST_F(FlowBookTest, ClosingReportsTheLargerCountsAndGivesTheFlow)
{
    scan({{1, 10, 20}, {2, 10, 20}});
    book.beginScan();
    const std::optional<FilterFlow> first = book.close(handler, 1, FlowBook::Counts{12, 5});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->identifier, "1.1");
    EXPECT_TRUE(book.close(handler, 2, std::nullopt));
    EXPECT_FALSE(book.close(handler, 3, FlowBook::Counts{1, 1}));
    EXPECT_EQ(handler.take(), (QStringList{"closed 1.1 12 20", "closed 2.1 10 20"}));
    // Closed by the caller: remembered only when it says so.
    EXPECT_FALSE(book.contains(1));
    EXPECT_FALSE(book.isClosed(1));
    book.remember(1, *first);
    EXPECT_TRUE(book.isClosed(1));
    // endScan reports no second closing for flows already closed, and leaves the book empty.
    book.endScan(handler);
    EXPECT_TRUE(handler.take().isEmpty());
    EXPECT_EQ(book.size(), 0);
}

} // namespace
