// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/away_window.h"
#include "core/text/sentences.h"
#include "core/text/text.h"
#include "test_calendars.h"

namespace {

// Under a right-to-left locale the English lines hold Arabic times, days and
// sizes. Each such piece must come isolated, whole, where the English line
// puts it, and the line must stay left to right: Qt's text takes a line's
// direction (and its alignment) from the first strong letter outside
// isolates, so an unisolated "م" or weekday at the start turns the whole line
// around.
struct LineCase
{
    const char *name;
    QString line;
    QString expected;
};

TEST(RightToLeftLines, FormattedPiecesComeIsolatedInEnglishOrder)
{
    const Calendar ar = arabicCalendar();
    const Date now = localDate(2026, 12, 15, 7, 20);
    const Date evening = localDate(2026, 12, 14, 22, 15);
    const Date morning = localDate(2026, 12, 15, 7, 2);
    const Date earlier = localDate(2026, 12, 15, 5, 40);
    const auto time = [&](Date date) { return timeText(date, false, ar); };
    // "٥:٤٠ ص" without its day period, written once at the end of a range.
    const auto bare = [&](Date date) { return time(date).section(u' ', 0, 0); };

    EventRecord upload;
    upload.sensor = Sensor::network;
    upload.start = localDate(2026, 12, 13, 3, 4);
    upload.end = upload.start + 3600;
    upload.bytes = 3'500'000'000;
    upload.host = QStringLiteral("backup.example.com");
    upload.context = MacContext::active;

    const std::optional<AwayWindow> twice = AwayWindow::make(
        {evening, morning}, {{MacState::idle, evening, evening + 600}, {MacState::idle, morning, now}}, now, ar);
    ASSERT_TRUE(twice);

    const LineCase cases[] = {
        {"today", whenText(morning, now, ar), QStringLiteral("at ") + isolate(time(morning))},
        {"yesterday", whenText(evening, now, ar), QStringLiteral("yesterday at ") + isolate(time(evening))},
        {"another day", whenText(upload.start, now, ar),
         QStringLiteral("on ") + isolate(dayText(upload.start, ar)) + QStringLiteral(" at ")
             + isolate(time(upload.start))},
        {"range in one day period", rangeText(earlier, morning, now, ar, true),
         isolate(bare(earlier)) + QStringLiteral(" to ") + isolate(time(morning))},
        {"range across the night", rangeText(evening, morning, now, ar, true),
         isolate(time(evening)) + QStringLiteral(" to ") + isolate(time(morning))},
        {"range with weekdays", rangeText(evening, evening + 600, now, ar, true),
         isolate(weekdayText(evening, ar) + u' ' + time(evening)) + QStringLiteral(" to ")
             + isolate(weekdayText(evening, ar) + u' ' + time(evening + 600))},
        {"away window counted", twice->text,
         isolate(time(evening)) + QStringLiteral(" to ") + isolate(time(now)) + QStringLiteral(" · away 2 times")},
        {"upload story", uploadStory(upload.bytes, upload.host, ar),
         QStringLiteral("Sent ") + isolate(bytesText(upload.bytes, ar))
             + QStringLiteral(" up to backup.example.com. Probably a backup, but now you know.")},
        {"event story", story(upload, QStringLiteral("Recorder"), now, ar).sentence,
         QStringLiteral("Recorder sent ") + isolate(bytesText(upload.bytes, ar))
             + QStringLiteral(" up to backup.example.com on ") + isolate(dayText(upload.start, ar))
             + QStringLiteral(" at ") + isolate(time(upload.start)) + u'.'},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, c.expected);
        EXPECT_FALSE(c.line.isRightToLeft());
    }

    // The pieces are Arabic, or the table above would test nothing.
    EXPECT_TRUE(readsRightToLeft(time(morning)));
    EXPECT_TRUE(readsRightToLeft(bytesText(upload.bytes, ar)));
    EXPECT_TRUE(readsRightToLeft(dayText(upload.start, ar)));
}

TEST(RightToLeftLines, OnlyPiecesInARightToLeftScriptAreIsolated)
{
    const QChar fsi(0x2068);
    const QChar pdi(0x2069);
    const struct
    {
        QString piece;
        QString shown;
    } cases[] = {
        {QStringLiteral("3:04\u00A0pm"), QStringLiteral("3:04\u00A0pm")},
        {QStringLiteral("15:04"), QStringLiteral("15:04")},
        {QStringLiteral("1,5 MB"), QStringLiteral("1,5 MB")},
        {QStringLiteral("12月15日(火)"), QStringLiteral("12月15日(火)")},
        // Arabic digits alone are no letters, yet they turn a size around.
        {QStringLiteral("٣٫٥ GB"), fsi + QStringLiteral("٣٫٥ GB") + pdi},
        {QStringLiteral("٣:٠٤ م"), fsi + QStringLiteral("٣:٠٤ م") + pdi},
        {QStringLiteral("יום ג׳"), fsi + QStringLiteral("יום ג׳") + pdi},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isolated(c.piece), c.shown) << c.piece.toStdString();
}

} // namespace
