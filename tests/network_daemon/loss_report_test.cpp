// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QStringList>

#include "network_daemon/counting/flow_source.h"
#include "network_daemon/ebpf/loss_report.h"
#include "support/log_capture.h"

namespace {

// Records every flow the source opens and every report it hands over as plain values, so a test
// can compare the whole sequence with one equality check.
struct Recorder final : FlowHandler
{
    void handleNewFlow(const FilterFlow &flow) override { opened.append(flow.identifier); }
    void handleReport(const FilterReport &report) override
    {
        // A report without a flow is kept with an empty identifier, so it can never equal an
        // expected entry for the loss flow.
        reports.append({report.flow ? report.flow->identifier : QByteArray(), report.bytesInboundCount,
                        report.bytesOutboundCount});
    }
    struct Report
    {
        QByteArray identifier;
        qint64 in = 0;
        qint64 out = 0;
        // Defaulted equality compares identifier, in and out together, which comparing lists of
        // reports needs.
        friend bool operator==(const Report &, const Report &) = default;
    };
    QList<QByteArray> opened;
    QList<Report> reports;
};

// The warning expected for one minute: since is what that minute added and total is the kernel's
// running count, for example lost(7, 10) after totals 3 then 10.
QString lost(quint64 since, quint64 total)
{
    return QStringLiteral(
               "%1 sockets found no room in the flow table (%2 since start): their bytes are counted "
               "without their program")
        .arg(since)
        .arg(total);
}

const QString Persisting = QStringLiteral(
    "Sockets have found no room in the flow table for 5 minutes in a row: counting goes on without their programs");

// Each minute logs only the growth of the total: {3, 3, 10} gives 3, then nothing for the
// unchanged minute, then 10 - 3 = 7. The persistence line comes once, after the fifth lossy
// minute's own line. A quiet minute in the last case splits eight lossy minutes into runs of four,
// so it never appears.
TEST(LossReport, LogsEachMinutesNewLossesAndSaysOnceWhenTheyPersist)
{
    const struct
    {
        const char *name;
        // The kernel's count of lost sockets at each minute's line.
        QList<quint64> totals;
        QStringList expected;
    } cases[] = {
        {"nothing lost", {0, 0, 0}, {}},
        {"the losses of each minute, not the total", {3, 3, 10}, {lost(3, 3), lost(7, 10)}},
        {"five minutes in a row",
         {1, 2, 3, 4, 5, 6},
         {lost(1, 1), lost(1, 2), lost(1, 3), lost(1, 4), lost(1, 5), Persisting, lost(1, 6)}},
        {"a quiet minute starts the count over",
         {1, 2, 3, 4, 4, 5, 6, 7, 8},
         {lost(1, 1), lost(1, 2), lost(1, 3), lost(1, 4), lost(1, 5), lost(1, 6), lost(1, 7), lost(1, 8)}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh report per case, so the first total is measured against nothing lost.
        LossReport report;
        report.restart(0);
        LogCapture log;
        double now = 0;
        for (const quint64 total : each.totals) {
            // Each call lands exactly one LogSeconds after the last, the moment due() first allows
            // a line.
            now += LossReport::LogSeconds;
            report.logLosses(total, now);
        }
        QStringList lines;
        // Only lines in this category count, and each of them must be a warning.
        for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension"))) {
            EXPECT_EQ(line.type, QtWarningMsg);
            lines.append(line.message);
        }
        EXPECT_EQ(lines, each.expected);
    }
}

TEST(LossReport, IsDueAMinuteAfterItsLastLine)
{
    LossReport report;
    report.restart(100);
    // After restart(100), due() turns true exactly LogSeconds later, not a second before.
    EXPECT_FALSE(report.due(100 + LossReport::LogSeconds - 1));
    EXPECT_TRUE(report.due(100 + LossReport::LogSeconds));
    // Logging moves the next due time to LogSeconds after the time passed here, so the earlier
    // moment is no longer due.
    report.logLosses(0, 130);
    EXPECT_FALSE(report.due(100 + LossReport::LogSeconds));
    EXPECT_TRUE(report.due(130 + LossReport::LogSeconds));
}

TEST(LossReport, ReportsTheBytesOfNoRoomAsOneFlowWhenTheyChange)
{
    using Overflow = LossReport::Overflow;
    // All bytes of sockets that found no room go to this one flow identifier.
    const QByteArray flow = LossReport::identifier();
    const struct
    {
        const char *name;
        QList<Overflow> reads;
        QList<Recorder::Report> expected;
    } cases[] = {
        {"no bytes, no flow", {{0, 0, 0}, {0, 0, 3}}, {}},
        {"the counts so far, once each",
         {{10, 0, 1}, {10, 0, 2}, {10, 5, 2}, {40, 5, 2}},
         {{flow, 10, 0}, {flow, 10, 5}, {flow, 40, 5}}},
        {"a count past what a report carries stops at its largest",
         {{~quint64(0), 1, 1}},
         {{flow, std::numeric_limits<qint64>::max(), 1}}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        LossReport report;
        report.restart(0);
        Recorder handler;
        // A read reports only when its first two counts differ from the last ones sent; {10, 0, 1}
        // then {10, 0, 2} gives one report, whatever the third field does.
        for (const Overflow &read : each.reads)
            report.reportBytes(read, handler);
        EXPECT_EQ(handler.reports, each.expected);
        // The flow is opened once, before its first report, and never when nothing was reported.
        EXPECT_EQ(handler.opened, each.expected.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{flow});
    }

    // A restart opens the flow again for the handler of the new run.
    LossReport report;
    Recorder first;
    report.restart(0);
    report.reportBytes({5, 5, 1}, first);
    // A restart forgets what was sent and opened, so the same read reports again to the new
    // handler.
    report.restart(0);
    Recorder second;
    report.reportBytes({5, 5, 1}, second);
    EXPECT_EQ(second.opened, QList<QByteArray>{flow});
    EXPECT_EQ(second.reports, (QList<Recorder::Report>{{flow, 5, 5}}));
}

} // namespace
