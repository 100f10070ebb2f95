// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "shell/menu/busted_card.h"

namespace {

// These incidents carry no sensor and no end. The card reads only the name, the start and the
// order of the list.
EventRecord incident(const QString &bundleID, const QString &name, Date start)
{
    EventRecord event;
    event.bundleID = bundleID;
    event.name = name;
    event.start = start;
    event.context = MacContext::locked;
    event.reasons = {FlagReason::lockedOrIdle};
    return event;
}

Date at(int day, int hour, int minute)
{
    return localDate(2026, 12, day, hour, minute);
}

EventRecord recorder(Date start)
{
    return incident(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), start);
}
EventRecord mailer(Date start)
{
    return incident(QStringLiteral("org.example.Mailer"), QStringLiteral("Mailer"), start);
}
EventRecord unknown(Date start)
{
    // The "?" id stands for an unknown app, and the card says "An unknown app" or "an unknown app"
    // instead of the name.
    return incident(QStringLiteral("?"), QStringLiteral("Unknown app"), start);
}

TEST(BustedCard, NamesAndCountsTheDistinctAppsNewestFirst)
{
    const struct
    {
        const char *what;
        QList<EventRecord> incidents;
        const char *title;
        const char *subtitle;
    } cases[] = {
        {"one app three times",
         {recorder(at(15, 14, 0)), recorder(at(15, 14, 5)), recorder(at(15, 14, 9))},
         "Busted: 1",
         "Recorder has some explaining to do"},
        {"two apps, the newest named first",
         {recorder(at(15, 14, 0)), mailer(at(15, 14, 5)), recorder(at(15, 14, 1))},
         "Busted: 2",
         "Recorder and Mailer have some explaining to do"},
        {"five apps",
         {incident(QStringLiteral("a"), QStringLiteral("A"), at(15, 14, 0)),
          incident(QStringLiteral("b"), QStringLiteral("B"), at(15, 14, 1)),
          incident(QStringLiteral("c"), QStringLiteral("C"), at(15, 14, 2)),
          incident(QStringLiteral("d"), QStringLiteral("D"), at(15, 14, 3)),
          incident(QStringLiteral("e"), QStringLiteral("E"), at(15, 14, 4))},
         "Busted: 5",
         "E, D and 3 more have some explaining to do"},
        {"the unknown app newest",
         {mailer(at(15, 14, 0)), unknown(at(15, 14, 5))},
         "Busted: 2",
         "An unknown app and Mailer have some explaining to do"},
        {"the unknown app older",
         {unknown(at(15, 14, 0)), mailer(at(15, 14, 5))},
         "Busted: 2",
         "Mailer and an unknown app have some explaining to do"},
        {"the unknown app alone", {unknown(at(15, 14, 0))}, "Busted: 1", "An unknown app has some explaining to do"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const BustedCard card = BustedCard::make(c.incidents, usCalendar());
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_FALSE(card.overnight);
    }
}

TEST(BustedCard, OvernightOnlyWhenEveryIncidentBeganAtNight)
{
    // Both incidents begin at night, 23:10 and 4:30 on the next day.
    const QList<EventRecord> night{recorder(at(14, 23, 10)), mailer(at(15, 4, 30))};
    const struct
    {
        const char *what;
        QList<EventRecord> incidents;
        bool overnight;
        const char *title;
    } cases[] = {
        {"23:10 and 04:30", night, true, "Busted overnight: 2"},
        {"and a third app at 21:59",
         night + QList<EventRecord>{incident(QStringLiteral("c"), QStringLiteral("C"), at(15, 21, 59))}, false,
         "Busted: 3"},
        {"and one of the two again at 21:59", night + QList<EventRecord>{mailer(at(15, 21, 59))}, false, "Busted: 2"},
        {"22:00 exactly", {recorder(at(15, 22, 0))}, true, "Busted overnight: 1"},
        {"06:00 exactly", {recorder(at(15, 6, 0))}, false, "Busted: 1"},
        {"05:59", {recorder(at(15, 5, 59))}, true, "Busted overnight: 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const BustedCard card = BustedCard::make(c.incidents, usCalendar());
        EXPECT_EQ(card.overnight, c.overnight);
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
    }
}

// The hour is read in the calendar's own time zone, so one moment can be overnight in one zone and
// not in another.
TEST(BustedCard, TheHourIsTheCalendarsOwn)
{
    // 22:30 in New York is 05:30 in Helsinki: night in both.
    const EventRecord late = recorder(at(15, 22, 30));
    EXPECT_TRUE(isOvernight(late, usCalendar()));
    EXPECT_TRUE(isOvernight(late, Calendar{QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US")}));
    // 16:00 in New York is 23:00 in Helsinki.
    const EventRecord afternoon = recorder(at(15, 16, 0));
    EXPECT_FALSE(isOvernight(afternoon, usCalendar()));
    EXPECT_TRUE(isOvernight(afternoon, Calendar{QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US")}));
}

TEST(BustedCard, DistinctAppsKeepEachAppsNewest)
{
    // The starts here are plain numbers. Each app keeps its newest incident, so Recorder keeps
    // start 3.
    const QList<EventRecord> apps = distinctApps({recorder(1), mailer(2), recorder(3), unknown(4)});
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].bundleID, QStringLiteral("?"));
    EXPECT_EQ(apps[1].start, 3);
    EXPECT_EQ(apps[2].bundleID, QStringLiteral("org.example.Mailer"));
    // The first name in the sentence is capitalised and any later one is lower case.
    EXPECT_EQ(bustedAppName(0, unknown(1)), QStringLiteral("An unknown app"));
    EXPECT_EQ(bustedAppName(2, unknown(1)), QStringLiteral("an unknown app"));
    EXPECT_EQ(bustedAppName(0, mailer(1)), QStringLiteral("Mailer"));
    // No incidents yield a default, empty card.
    EXPECT_EQ(BustedCard::make({}, usCalendar()), BustedCard{});
}

} // namespace
