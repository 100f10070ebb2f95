// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "core/text/text.h"
#include "shell/menu/away_texts.h"
#include "shell/menu/incident_card.h"
#include "shell/menu/incident_groups.h"

namespace {

// The name is the last dot-separated part of the id, so org.example.Talk gives Talk. A missing end
// means the use is still going, and the context is always locked.
EventRecord incident(const QString &bundleID, Sensor sensor, Date start, std::optional<Date> end = {},
                     QList<FlagReason> reasons = {FlagReason::lockedOrIdle})
{
    EventRecord event;
    event.bundleID = bundleID;
    event.name = bundleID.section(u'.', -1);
    event.sensor = sensor;
    event.start = start;
    event.end = end;
    event.context = MacContext::locked;
    event.reasons = std::move(reasons);
    return event;
}

// Every incident falls on one day, and the hour is 24-hour based, so at(13, 34) is 1:34 pm.
Date at(int hour, int minute)
{
    return localDate(2026, 12, 15, hour, minute);
}

// Renders each group as its key, a slash and its size, for example "org.example.Talk mic/2".
QStringList keys(const QList<IncidentGroup> &groups)
{
    QStringList k;
    for (const IncidentGroup &group : groups)
        k << incidentGroupKey(group.first()) + QLatin1Char('/') + QString::number(group.size());
    return k;
}

const QString Talk = QStringLiteral("org.example.Talk");
const QString Cam = QStringLiteral("org.example.Cam");
const QString Backup = QStringLiteral("org.example.Backup");

TEST(AwayGroups, GroupByAppAndSensorNewestGroupFirst)
{
    // Groups are ordered by their newest member: Talk mic at 1:30, Talk camera at 1:20, Cam at
    // 1:10, then Backup at 1:05.
    const QList<IncidentGroup> groups = incidentGroups({
        incident(Talk, Sensor::mic, at(1, 0)),
        incident(Cam, Sensor::camera, at(1, 10)),
        incident(Talk, Sensor::camera, at(1, 20)),
        incident(Talk, Sensor::mic, at(1, 30)),
        incident(Backup, Sensor::network, at(1, 5)),
    });
    EXPECT_EQ(
        keys(groups),
        (QStringList{QStringLiteral("org.example.Talk mic/2"), QStringLiteral("org.example.Talk camera/1"),
                     QStringLiteral("org.example.Cam camera/1"), QStringLiteral("org.example.Backup network/1")}));
    // Oldest first inside a group.
    EXPECT_EQ(groups[0].first().start, at(1, 0));
    EXPECT_EQ(groups[0].last().start, at(1, 30));
    // Talk has two groups and counts once.
    EXPECT_EQ(groupAppCount(groups), 3);
    // An empty input gives no groups.
    EXPECT_TRUE(incidentGroups({}).isEmpty());
}

TEST(AwayGroups, TitleCountsAppsAndTheAnswerAllButtonComesAtFour)
{
    EXPECT_EQ(AwayTexts::titleCountLine(1), QStringLiteral("1 app got"));
    EXPECT_EQ(AwayTexts::titleCountLine(2), QStringLiteral("2 apps got"));
    // Only exactly one app takes the singular, so zero reads "0 apps got".
    EXPECT_EQ(AwayTexts::titleCountLine(0), QStringLiteral("0 apps got"));
    EXPECT_EQ(AwayTexts::TitleSecondLine, QStringLiteral("BUSTED."));
    EXPECT_FALSE(AwayTexts::showsLetThemAllSlide(1));
    EXPECT_FALSE(AwayTexts::showsLetThemAllSlide(3));
    // The answer-all button appears from four cards upward.
    EXPECT_TRUE(AwayTexts::showsLetThemAllSlide(4));
    EXPECT_TRUE(AwayTexts::showsLetThemAllSlide(9));
}

TEST(AwayGroups, MetaLineTellsWhenHowLongAndHowManyMore)
{
    // The meta line gives the newest use's start time and its duration. A use with no end reads
    // "still going". The line ends with how many other uses the group holds.
    const struct
    {
        const char *what;
        IncidentGroup group;
        QString expected;
    } cases[] = {
        {"one finished use",
         {incident(Talk, Sensor::mic, at(2, 14), at(3, 19))},
         QStringLiteral("2:14") + Nbsp + QStringLiteral("am · 1 hour 5 minutes")},
        {"still going, three times",
         {incident(Talk, Sensor::mic, at(1, 0), at(1, 1)), incident(Talk, Sensor::mic, at(1, 5), at(1, 6)),
          incident(Talk, Sensor::mic, at(2, 14))},
         QStringLiteral("2:14") + Nbsp + QStringLiteral("am · still going · 2 more times")},
        {"twice",
         {incident(Talk, Sensor::camera, at(1, 0), at(1, 1)), incident(Talk, Sensor::camera, at(2, 14), at(2, 14) + 5)},
         QStringLiteral("2:14") + Nbsp + QStringLiteral("am · 5 seconds · 1 more time")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(incidentMetaLine(c.group, usCalendar()), c.expected);
    }
    // An upload shows its size instead of a duration: 150,000,000 bytes reads "150 MB".
    EventRecord upload = incident(Backup, Sensor::network, at(3, 0), at(4, 0), {FlagReason::bigUpload});
    upload.bytes = 150'000'000;
    EXPECT_EQ(incidentMetaLine({upload}, usCalendar()), QStringLiteral("3:00") + Nbsp + QStringLiteral("am · 150 MB"));
}

TEST(AwayGroups, UnderArabicTheMetaLineKeepsItsEnglishOrder)
{
    const Calendar ar = arabicCalendar();
    EventRecord upload = incident(Backup, Sensor::network, at(13, 34), at(14, 0), {FlagReason::bigUpload});
    upload.bytes = 3'500'000'000;
    // Under Arabic the time text reads right to left, so each such piece is wrapped in isolate
    // while the separators and counts stay in English order.
    const QString time = timeText(at(13, 34), false, ar);
    const struct
    {
        const char *what;
        IncidentGroup group;
        QString expected;
    } cases[] = {
        {"a size and one more",
         {incident(Backup, Sensor::network, at(1, 0), at(2, 0), {FlagReason::bigUpload}), upload},
         isolate(time) + QStringLiteral(" · ") + isolate(bytesText(upload.bytes, ar))
             + QStringLiteral(" · 1 more time")},
        {"a size alone", {upload}, isolate(time) + QStringLiteral(" · ") + isolate(bytesText(upload.bytes, ar))},
        {"a duration and two more",
         {incident(Talk, Sensor::mic, at(1, 0), at(1, 1)), incident(Talk, Sensor::mic, at(1, 5), at(1, 6)),
          incident(Talk, Sensor::mic, at(13, 34), at(13, 34) + 1)},
         isolate(time) + QStringLiteral(" · 1 second · 2 more times")},
    };
    // This guards that the Arabic calendar really yields right-to-left time, otherwise the cases
    // below would prove nothing.
    ASSERT_TRUE(readsRightToLeft(time));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = incidentMetaLine(c.group, ar);
        EXPECT_EQ(line, c.expected);
        // The isolated pieces must not turn the whole line right to left.
        EXPECT_FALSE(line.isRightToLeft());
    }
}

TEST(AwayGroups, StoryTellsTheWholeGroup)
{
    // One short use: brief, with its reasons.
    EXPECT_EQ(incidentStory({incident(Cam, Sensor::camera, at(1, 0), at(1, 0) + 4)}, usCalendar()),
              QStringLiteral("Switched the camera on for a few seconds, then off again. Sneaky."));
    // Two uses: no duration; the reasons of all of them count.
    EXPECT_EQ(incidentStory({incident(Talk, Sensor::mic, at(1, 0), at(1, 0) + 4),
                             incident(Talk, Sensor::mic, at(2, 0), at(2, 0) + 4,
                                      {FlagReason::lockedOrIdle, FlagReason::firstTime})},
                            usCalendar()),
              QStringLiteral("Opened your mic while you were out. It has never done that before."));
    EXPECT_EQ(incidentStory({incident(Talk, Sensor::mic, at(1, 0), at(1, 0) + 4, {FlagReason::oddHour}),
                             incident(Talk, Sensor::mic, at(2, 0))},
                            usCalendar()),
              QStringLiteral("Opened your mic while you were out. It has never done that at this hour before."));
    // Still going: not brief.
    EXPECT_EQ(incidentStory({incident(Talk, Sensor::mic, at(1, 0))}, usCalendar()),
              QStringLiteral("Opened your mic while you were out."));
    // Uploads add up their bytes and name the newest host.
    EventRecord first = incident(Backup, Sensor::network, at(1, 0), {}, {FlagReason::bigUpload});
    first.bytes = 100'000'000;
    first.host = QStringLiteral("old.example.net");
    EventRecord second = first;
    second.start = at(2, 0);
    second.bytes = 120'000'000;
    second.host = QStringLiteral("backup.example.net");
    EXPECT_EQ(incidentStory({first, second}, usCalendar()),
              QStringLiteral("Sent 220 MB up to backup.example.net. Probably a backup, but now you know."));
    // An empty host falls back to "an unnamed server".
    second.host.clear();
    EXPECT_EQ(incidentStory({second}, usCalendar()),
              QStringLiteral("Sent 120 MB up to an unnamed server. Probably a backup, but now you know."));
}

TEST(AwayGroups, QuietFooterCountsTheOthersAndSaysAllNightAcrossMidnight)
{
    // evening ends before midnight and overnight crosses it. Only the overnight window earns "all
    // night".
    const AwayWindow evening{at(20, 0), at(23, 0), QStringLiteral("x")};
    const AwayWindow overnight{at(23, 0), localDate(2026, 12, 16, 7, 0), QStringLiteral("x")};
    const struct
    {
        qint64 quiet;
        std::optional<AwayWindow> window;
        const char *expected;
    } cases[] = {
        {0, evening, ""},
        {1, evening, "Everyone else behaved. 1 app stayed quiet the whole time."},
        {12, overnight, "Everyone else behaved. 12 apps stayed quiet all night."},
        {2, std::nullopt, "Everyone else behaved. 2 apps stayed quiet the whole time."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(AwayTexts::quietText(c.quiet, c.window, usCalendar()), QString::fromUtf8(c.expected));
    }
}

TEST(AwayGroups, ListHeightCapKeepsRoomForOneCardOnASmallScreen)
{
    // The expected cap is the visible height less 400, capped at 575 and never below the first
    // card's height. With no screen it is 500.
    const struct
    {
        std::optional<double> screen;
        double firstCard;
        double expected;
    } cases[] = {
        {std::nullopt, 180, 500},
        {1200, 180, 575},
        {975, 180, 575},
        {900, 180, 500},
        // Visible height less 400 is smaller than one card: the card still shows.
        {500, 180, 180},
        // Less than 400: never negative.
        {300, 0, 0},
        {300, 180, 180},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen.value_or(-1));
        EXPECT_EQ(AwayTexts::listHeightCap(c.screen, c.firstCard), c.expected);
    }
}

} // namespace
