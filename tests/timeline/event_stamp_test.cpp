// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/model/event_stamp.h"
#include "timeline_fixtures.h"

namespace {

// Ten is 10:00 on Dec 15, 2026, local time. Offsets added to it are seconds, so Ten + 10 shows as
// 10:00:10 in the expected stamps.
const Date Ten = localDate(2026, 12, 15, 10, 0);

// Tables write stamps with a plain blank before "am" and "pm".
EventStamp stamp(const char *label, const char *time, const char *note = "", bool live = false)
{
    // Only the time and the note go through us(); the label is used as written. An empty note and
    // live = false give the plain stamp most rows expect.
    return {QString::fromUtf8(label), us(time), us(note), live};
}

// The row starts at the first event's start, so events must not be empty. end is passed through
// unchanged, and std::nullopt gives a row that is still going.
TimelineRow rowOf(QList<EventRecord> events, std::optional<Date> end)
{
    TimelineRow row = sensorRow("app", events.first().start, end);
    // Replacing the fixture's sessions means eventStamps sees exactly the events listed by the
    // caller.
    row.sessions = events;
    return row;
}

TEST(EventStamps, ChainedEventsOfASensorMakeOneSpan)
{
    // now is noon on the same day, so no stamp carries a day note.
    const Date now = localDate(2026, 12, 15, 12, 0);
    // The second event starts 4 s after the first ends (14 − 10). The two chain into one span,
    // giving one "on" and one "off" stamp.
    const TimelineRow row =
        rowOf({event("app", Sensor::mic, Ten, Ten + 10), event("app", Sensor::mic, Ten + 14, Ten + 20)}, Ten + 20);
    EXPECT_EQ(eventStamps(row, now, usCalendar()),
              (QList<EventStamp>{stamp("Mic on", "10:00:00 am"), stamp("Mic off", "10:00:20 am")}));

    // Here the gap is 5.001 s (15.001 − 10), so the events stay two spans with four stamps.
    const TimelineRow apart =
        rowOf({event("app", Sensor::mic, Ten, Ten + 10), event("app", Sensor::mic, Ten + 15.001, Ten + 20)}, Ten + 20);
    // Under the German calendar, times are 24-hour with no day period. The start at 15.001 s shows
    // as 10:00:15.
    EXPECT_EQ(eventStamps(apart, now, germanCalendar()),
              (QList<EventStamp>{{QStringLiteral("Mic on"), QStringLiteral("10:00:00"), {}, false},
                                 {QStringLiteral("Mic off"), QStringLiteral("10:00:10"), {}, false},
                                 {QStringLiteral("Mic on"), QStringLiteral("10:00:15"), {}, false},
                                 {QStringLiteral("Mic off"), QStringLiteral("10:00:20"), {}, false}}));
}

TEST(EventStamps, MicAndCameraInterleaveByTimeAndASpanStillGoingTakesNoMore)
{
    // now is ten minutes after Ten, so the open events count as still going.
    const Date now = Ten + 600;
    // The events are listed out of time order. The expected stamps show that eventStamps orders
    // them by time.
    const TimelineRow row = rowOf(
        {
            event("app", Sensor::camera, Ten + 30, Ten + 40),
            event("app", Sensor::mic, Ten, std::nullopt),
            event("app", Sensor::mic, Ten + 3, Ten + 30),
            event("app", Sensor::camera, Ten + 41, std::nullopt),
        },
        std::nullopt);
    // The camera events at 30–40 and 41–open have a 1 s gap and chain. The resulting span has no
    // end, so the row closes with a single live "Ended / Still going" stamp.
    EXPECT_EQ(eventStamps(row, now, usCalendar()),
              (QList<EventStamp>{
                  stamp("Mic on", "10:00:00 am"),
                  stamp("Mic on", "10:00:03 am"),
                  // Equal times: mic before camera.
                  stamp("Mic off", "10:00:30 am"),
                  stamp("Camera on", "10:00:30 am"),
                  // The second camera event began 1 s after the first ended:
                  // one span, still going, so no "Camera off".
                  stamp("Ended", "Still going", "", true),
              }));
}

TEST(EventStamps, StampsOfAnotherDayNameTheDay)
{
    // 23:59:50 plus 20 s crosses midnight, ending at 00:00:10 on Dec 15, the same day as Ten.
    const Date lateYesterday = localDate(2026, 12, 14, 23, 59, 50);
    const TimelineRow row =
        rowOf({event("app", Sensor::camera, lateYesterday, lateYesterday + 20)}, lateYesterday + 20);
    // The span began yesterday and ended today: the "on" stamp names its day,
    // the "off" stamp is on the day of now.
    EXPECT_EQ(
        eventStamps(row, Ten, usCalendar()),
        (QList<EventStamp>{stamp("Camera on", "11:59:50 pm", "Mon, Dec 14"), stamp("Camera off", "12:00:10 am")}));
    // Seen two days on, the end is on neither the start's day nor today's.
    const Date later = localDate(2026, 12, 17, 9, 0);
    // From Dec 17, neither end falls on today. Each stamp therefore names its own day: Dec 14 for
    // the start, Dec 15 for the end.
    EXPECT_EQ(eventStamps(row, later, usCalendar()),
              (QList<EventStamp>{stamp("Camera on", "11:59:50 pm", "Mon, Dec 14"),
                                 stamp("Camera off", "12:00:10 am", "Tue, Dec 15")}));
    // A span within one earlier day names its day once.
    const Date nineYesterday = localDate(2026, 12, 14, 9, 0);
    const TimelineRow earlier =
        rowOf({event("app", Sensor::mic, nineYesterday, nineYesterday + 300)}, nineYesterday + 300);
    // Both ends fall on Dec 14, so only the "on" stamp carries the day.
    EXPECT_EQ(eventStamps(earlier, Ten, usCalendar()),
              (QList<EventStamp>{stamp("Mic on", "9:00:00 am", "Mon, Dec 14"), stamp("Mic off", "9:05:00 am")}));
}

// One table row of the network test. name labels failures through SCOPED_TRACE.
struct NetStampCase
{
    const char *name;
    QList<EventRecord> sessions;
    Date now;
    QList<EventStamp> expected;
};

TEST(EventStamps, NetworkRowsShowTheUploadOrTheHour)
{
    // One hour at 10:00 with 1 byte received and 200,000,000 bytes sent.
    const NetHour hour = netHour("app", Ten, 1, 200'000'000);
    const Date hourEnd = Ten + 3600;
    const Date nextDay = localDate(2026, 12, 16, 9, 0);
    const NetStampCase cases[] = {
        {"upload from the start of the hour, hour over",
         {event("app", Sensor::network, Ten, Ten + 600)},
         hourEnd,
         {stamp("From", "10:00 am", "the start of that hour"), stamp("To", "11:00 am", "the end of that hour")}},
        {"upload seen on a later day",
         {event("app", Sensor::network, Ten, Ten + 600)},
         nextDay,
         {stamp("From", "10:00 am", "Tue, Dec 15, the start of that hour"),
          stamp("To", "11:00 am", "the end of that hour")}},
        {"upload after the Mac locked, hour still counting",
         {event("app", Sensor::mic, Ten + 1, Ten + 2),
          event("app", Sensor::network, Ten + 1200, Ten + 1800, {FlagReason::bigUpload}, MacContext::locked)},
         hourEnd - 1,
         {stamp("From", "10:20 am", "when your Mac locked"), stamp("To", "Still counting", "till 11:00 am", true)}},
        {"upload after the Mac went idle",
         {event("app", Sensor::network, Ten + 1200, Ten + 1800, {}, MacContext::idle)},
         hourEnd,
         {stamp("From", "10:20 am", "when your Mac went idle"), stamp("To", "11:00 am", "the end of that hour")}},
        {"no upload, hour going", {}, Ten + 60, {stamp("Hour", "10:00 am – now", "", true)}},
        {"no upload, hour over", {}, hourEnd, {stamp("Hour", "10:00 – 11:00 am")}},
        {"no upload, another day", {}, nextDay, {stamp("Hour", "10:00 – 11:00 am", "Tue, Dec 15")}},
    };
    for (const NetStampCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The row is built with no network events and then given each case's sessions. first()
        // relies on the single hour yielding exactly one row.
        TimelineRow row = buildNetRows({hour}, {}, c.now).first();
        row.sessions = c.sessions;
        EXPECT_EQ(eventStamps(row, c.now, usCalendar()), c.expected);
    }
    // The German calendar drops "am" from the hour range and keeps the en dash.
    TimelineRow row = buildNetRows({hour}, {}, hourEnd).first();
    EXPECT_EQ(eventStamps(row, hourEnd, germanCalendar()),
              (QList<EventStamp>{{QStringLiteral("Hour"), QStringLiteral("10:00 – 11:00"), {}, false}}));
}

} // namespace
