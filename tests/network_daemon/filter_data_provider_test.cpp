// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "link/net_usage.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/service/filter_data_provider.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

// A flow source the test drives by hand.
class FakeFlowSource final : public FlowSource
{
public:
    // A preset error is returned without recording the handler. Otherwise the handler is kept, so
    // the test can check that the provider passed itself.
    std::optional<QString> start(FlowHandler &handler) override
    {
        if (error)
            return error;
        this->handler = &handler;
        return std::nullopt;
    }
    // Clearing the handler lets a test see that stopFilter reached the source.
    void stop() override { handler = nullptr; }

    std::optional<QString> error;
    FlowHandler *handler = nullptr;
};

TEST(FilterDataProvider, AFailedStartIsLoggedAndCarriesTheError)
{
    Counter counter;
    FakeFlowSource source;
    source.error = QStringLiteral("Operation not permitted");
    FilterDataProvider provider(counter, source);
    LogCapture log;
    // The source's error text comes back from startFilter unchanged.
    EXPECT_EQ(provider.startFilter(), source.error);
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
    EXPECT_EQ(lines.at(0).message, QStringLiteral("Can't apply filter settings: Operation not permitted"));
}

TEST(FilterDataProvider, CountsStatisticsAndClosingReportsOfAFlow)
{
    // The resolver ignores the process and always answers /bin/app, so the usage record has a
    // known path.
    Counter counter(Counter::systemClock, QTimeZone::utc(),
                    [](quint32, quint32, int &) { return QStringLiteral("/bin/app"); });
    FakeFlowSource source;
    FilterDataProvider provider(counter, source);
    ASSERT_FALSE(provider.startFilter());
    ASSERT_EQ(source.handler, &provider);

    const FilterFlow flow{"1", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1")};
    provider.handleNewFlow(flow);
    EXPECT_EQ(counter.flowCount(), 1);
    // A report without a flow must leave no trace: its 100 and 100 bytes are missing from the
    // totals below.
    provider.handleReport({nullptr, FilterReportEvent::Statistics, 100, 100});
    // Report counts are running totals, not increments. The closing report's 15 in and 20 out
    // replace the earlier 10 and 20, so the usage shows 15 and 20, not 25 and 40.
    provider.handleReport({&flow, FilterReportEvent::Statistics, 10, 20});
    provider.handleReport({&flow, FilterReportEvent::FlowClosed, 15, 20});
    // The closing report removes the flow from the counter, while its bytes stay counted.
    EXPECT_EQ(counter.flowCount(), 0);

    const std::optional<QList<NetUsage>> usage = decodeUsage(counter.take());
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->size(), 1);
    EXPECT_EQ(usage->at(0).path, QStringLiteral("/bin/app"));
    EXPECT_EQ(usage->at(0).bytesIn, 15);
    EXPECT_EQ(usage->at(0).bytesOut, 20);

    // Stopping the provider must stop the source too, which clears the handler it was given.
    provider.stopFilter();
    EXPECT_EQ(source.handler, nullptr);
}

// Nobody takes: week-old counts still go, while the filter runs and only then.
TEST(FilterDataProvider, WhileRunningItDropsWeekOldCountsWithoutAnyTake)
{
    ensureCoreApplication();
    // A hand-set clock, moved forward below without any real waiting.
    double now = 1772445600;
    Counter counter([&] { return now; }, QTimeZone::utc(),
                    [](quint32, auto &&...) -> std::optional<QString> { return QStringLiteral("/bin/app"); });
    FakeFlowSource source;
    FilterDataProvider provider(counter, source, 10);
    const FilterFlow flow{"1", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1"), 1000};
    counter.update(flow, 10, 0, true);
    // Moving an hour past the limit makes the count clearly older than the counter keeps untaken
    // ones.
    now += Counter::UntakenSeconds + 3600;
    // The condition is never true, so this only runs the event loop for 50 ms. The provider has
    // not started, so the old count must survive it.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(counter.bucketCount(), 1);

    ASSERT_FALSE(provider.startFilter());
    LogCapture log;
    // Once started, the provider's own timer must find and drop the count, with one log line.
    EXPECT_TRUE(waitUntil([&] { return counter.bucketCount() == 0; }));
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).message, QStringLiteral("Dropped 1 counts that nobody took for a week"));

    // After stopping, a second week-old count stays, so the dropping belongs to the running filter
    // alone.
    provider.stopFilter();
    counter.update(FilterFlow{"2", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1"), 1000}, 10, 0, true);
    now += Counter::UntakenSeconds + 3600;
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(counter.bucketCount(), 1);
}

} // namespace
