// SPDX-License-Identifier: MIT
#include <limits>

#include <gtest/gtest.h>

#include "core/text/text.h"
#include "timeline/model/row_texts.h"
#include "timeline_fixtures.h"

namespace {

const Date Ten = localDate(2026, 12, 15, 10, 0);

struct NetLineCase
{
    const char *name;
    NetHour hour;
    const char *us;
    const char *german;
};

TEST(RowTexts, NetLineShowsWhatStandsOutAboutTheHour)
{
    // Adding max / 2 to max would overflow 64 bits. The expected 9,223,372 TB is max bytes divided
    // by one million million and grouped, so the total is held at the largest qint64 rather than
    // wrapping to a negative count.
    const qint64 max = std::numeric_limits<qint64>::max();
    // The cases pin the thresholds. A busted hour names its upload even when more came in. Upload
    // needs at least 10 MB out and no less than came in: ten million each way counts, but
    // 10,000,000 out against 39,999,999 in does not. Streamed in needs bytes in of at least four
    // times bytes out (4 × 9,999,999 = 39,999,996) and more than 9,999,999. It shows bytes in
    // only; the other lines show the total.
    const NetLineCase cases[] = {
        {"busted, though more came in", netHour("a", Ten, 900'000'000, 1'500'000, 4, "up.example", Ten + 60),
         "1.5 MB up to up.example", "1,5 MB up to up.example"},
        {"busted to an unnamed server", netHour("a", Ten, 0, 120'000'000, 1, "", Ten + 60),
         "120 MB up to an unnamed server", "120 MB up to an unnamed server"},
        {"equal ten million each way", netHour("a", Ten, 10'000'000, 10'000'000, 2, "up.example"),
         "10 MB up to up.example", "10 MB up to up.example"},
        {"streamed in at four times", netHour("a", Ten, 39'999'996, 9'999'999, 2, "cdn.example"), "40 MB streamed in",
         "40 MB streamed in"},
        {"streamed in needs more than 9,999,999", netHour("a", Ten, 9'999'999, 0, 2, "cdn.example"),
         "2 servers · 10 MB", "2 servers · 10 MB"},
        {"short of four times", netHour("a", Ten, 39'999'999, 10'000'000, 3, "cdn.example"), "3 servers · 50 MB",
         "3 servers · 50 MB"},
        {"one server", netHour("a", Ten, 1'000'000, 500'000, 1, "one.example"), "one.example · 1.5 MB",
         "one.example · 1,5 MB"},
        {"one unnamed server", netHour("a", Ten, 1'000'000, 500'000, 1, ""), "an unnamed server · 1.5 MB",
         "an unnamed server · 1,5 MB"},
        {"a total beyond 64 bits stops at the largest count", netHour("a", Ten, max, max / 2, 5, ""),
         "5 servers · 9,223,372 TB", "5 servers · 9.223.372 TB"},
    };
    // SCOPED_TRACE puts the case name on every failure inside this loop, since one test body runs
    // all cases.
    for (const NetLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same hour goes through both calendars; only the decimal and thousands separators
        // differ, as in 1.5 against 1,5.
        EXPECT_EQ(netLine(c.hour, usCalendar()), QString::fromUtf8(c.us));
        EXPECT_EQ(netLine(c.hour, germanCalendar()), QString::fromUtf8(c.german));
    }
}

// Under the Arabic calendar the number comes from bytesText and is wrapped by isolate, while the
// English words and host around it keep their order.
TEST(RowTexts, UnderArabicTheNetLineKeepsItsEnglishOrder)
{
    const Calendar ar = arabicCalendar();
    const struct
    {
        const char *name;
        NetHour hour;
        QString expected;
    } cases[] = {
        {"up to", netHour("a", Ten, 0, 3'500'000, 1, "up.example", Ten + 60),
         isolate(bytesText(3'500'000, ar)) + QStringLiteral(" up to up.example")},
        {"streamed in", netHour("a", Ten, 40'000'000, 0, 2, "cdn.example"),
         isolate(bytesText(40'000'000, ar)) + QStringLiteral(" streamed in")},
        {"one server", netHour("a", Ten, 1'000'000, 500'000, 1, "one.example"),
         QStringLiteral("one.example · ") + isolate(bytesText(1'500'000, ar))},
        {"servers", netHour("a", Ten, 1'000'000, 500'000, 3, "one.example"),
         QStringLiteral("3 servers · ") + isolate(bytesText(1'500'000, ar))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(netLine(c.hour, ar), c.expected);
        // Qt must not judge the whole line right-to-left, or the host and words would be laid out
        // reversed around the number.
        EXPECT_FALSE(netLine(c.hour, ar).isRightToLeft());
    }
}

// Trace: the first locked event gives the locked sentence and the 3 am one. The camera event adds
// first time but repeats the locked sentence, which is dropped. The idle event's lockedOrIdle
// gives a different sentence because its context is idle. The upload comes last and the final mic
// event has no reasons.
TEST(RowTexts, ReasonSentencesSayEachReasonOnceInEventOrder)
{
    TimelineRow row = sensorRow("app", Ten, Ten + 60);
    row.name = QStringLiteral("Recorder");
    row.sessions = {
        event("app", Sensor::mic, localDate(2026, 12, 15, 3, 10), Ten, {FlagReason::lockedOrIdle, FlagReason::oddHour},
              MacContext::locked),
        event("app", Sensor::camera, Ten, Ten + 60, {FlagReason::firstTime, FlagReason::lockedOrIdle},
              MacContext::locked),
        event("app", Sensor::mic, Ten + 60, Ten + 70, {FlagReason::lockedOrIdle}, MacContext::idle),
        event("app", Sensor::network, Ten + 80, Ten + 90, {FlagReason::bigUpload}),
        event("app", Sensor::mic, Ten + 100, Ten + 110),
    };
    // The odd-hour sentence uses the row name Recorder, not the event name, and the hour of the
    // event's start, 03:10, joined to am by a no-break space.
    EXPECT_EQ(reasonSentences(row, usCalendar()),
              (QStringList{QStringLiteral("It started while your Mac was locked."),
                           QStringLiteral("Recorder has never used the mic at 3") + Nbsp + QStringLiteral("am before."),
                           QStringLiteral("First time Recorder has used the camera."),
                           QStringLiteral("It started while nobody was using your Mac."),
                           QStringLiteral("It sent 100 MB or more in an hour while you were away.")}));
    // The German calendar writes that hour as 03 uhr, while the rest of the sentence stays in
    // English.
    EXPECT_EQ(reasonSentences(row, germanCalendar())[1],
              QStringLiteral("Recorder has never used the mic at 03 uhr before."));

    // A row whose only event carries no reasons gives an empty list, not an empty sentence.
    row.sessions = {event("app", Sensor::mic, Ten, Ten + 1)};
    EXPECT_TRUE(reasonSentences(row, usCalendar()).isEmpty());
}

} // namespace
