// SPDX-License-Identifier: MIT
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include <QLocale>

#include "core/text/calendar.h"
#include "core/text/text.h"
#include "test_calendars.h"

namespace {

// sameDay works in the calendar's zone: localDate builds times in the zone of usCalendar, as the
// first check relies on. 6:00 and 22:00 share a day there, but at UTC-5 they fall at 11:00 and
// 03:00 UTC on two days.
TEST(Calendar, DaysAreTheZonesDays)
{
    const Calendar newYork = usCalendar();
    const Calendar utc{QStringLiteral("UTC"), QStringLiteral("en_US")};
    const Date evening = localDate(2026, 12, 15, 22, 0);
    const Date morning = localDate(2026, 12, 15, 6, 0);
    EXPECT_TRUE(newYork.sameDay(evening, morning));
    EXPECT_FALSE(utc.sameDay(evening, morning));

    // A zone the data does not know is UTC, not the host's zone.
    const Calendar unknown{QStringLiteral("Nowhere/Special"), QStringLiteral("de_DE")};
    // 22:00 at UTC-5 is 03:00 UTC, so the unknown zone formats as UTC.
    EXPECT_EQ(timeText(evening, false, unknown), QStringLiteral("03:00"));
}

// addingDays keeps the local time of 00:30, so a day back across the spring change is 23 real
// hours and across the autumn change 25.
TEST(Calendar, AddingADayKeepsTheWallClockAcrossDaylightSaving)
{
    const Calendar calendar = usCalendar();
    const Date afterSpringForward = localDate(2026, 3, 9, 0, 30);
    EXPECT_EQ(calendar.addingDays(afterSpringForward, -1), localDate(2026, 3, 8, 0, 30));
    EXPECT_EQ(afterSpringForward - *calendar.addingDays(afterSpringForward, -1), 23 * 3600.0);
    const Date afterFallBack = localDate(2026, 11, 2, 0, 30);
    EXPECT_EQ(afterFallBack - *calendar.addingDays(afterFallBack, -1), 25 * 3600.0);
}

// startOfDay gives local midnight on the day of the spring change. dayNumber still steps by one
// across that 23-hour day, a NaN date has hour 0, and an infinite date has no day number.
TEST(Calendar, HoursOfADaylightSavingDay)
{
    const Calendar calendar = usCalendar();
    const Date springForward = localDate(2026, 3, 8, 12, 0);
    EXPECT_EQ(calendar.startOfDay(springForward), localDate(2026, 3, 8, 0, 0));
    EXPECT_EQ(calendar.hour(localDate(2026, 3, 8, 3, 30)), 3);
    // 2 am does not exist that day: the hour comes from the day before.
    EXPECT_EQ(calendar.startOfHour(springForward, 2), localDate(2026, 3, 7, 2, 0));
    EXPECT_EQ(calendar.startOfHour(springForward, 5), localDate(2026, 3, 8, 5, 0));
    EXPECT_EQ(*calendar.dayNumber(springForward) + 1, calendar.dayNumber(localDate(2026, 3, 9, 0, 0)));
    EXPECT_EQ(calendar.hour(std::nan("")), 0);
    EXPECT_FALSE(calendar.dayNumber(INFINITY));
}

// A Calendar behaves as a value: changing timeZone on one copy moves its hour, 12:00 UTC being
// 21:00 in Tokyo, while the copy stays at 7. Equality follows the fields, and assigning the copy
// back restores the hour.
TEST(Calendar, APreparedCalendarFollowsItsFieldsAndCopiesStandAlone)
{
    Calendar calendar = usCalendar();
    const Date noonUtc = 1'800'014'400; // 2027-01-15 12:00 UTC, 07:00 in New York
    EXPECT_EQ(calendar.hour(noonUtc), 7);
    const Calendar copy = calendar;
    calendar.timeZone = QStringLiteral("Asia/Tokyo");
    EXPECT_EQ(calendar.hour(noonUtc), 21);
    EXPECT_EQ(copy.hour(noonUtc), 7);
    EXPECT_NE(copy, calendar);
    calendar = copy;
    EXPECT_EQ(calendar.hour(noonUtc), 7);
    EXPECT_EQ(calendar, copy);
}

// Saves TZ and whether it was set, so TearDown can restore or unset it; without this the zone set
// by a test would leak into later ones.
class SystemCalendar : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
    }
    void TearDown() override
    {
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        // The C library caches the zone, so tzset is needed for the restored TZ to take effect.
        tzset();
    }

private:
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

// Calendar::system() names the zone from TZ. Below, a calendar with an empty zone must use that
// Berlin zone, at UTC+1 at this instant: 11 h after 12:00 UTC, less one second, is 23:59:59 the
// same Berlin day, and 11 h is the next midnight. Tokyo, at UTC+9, has crossed midnight by then.
TEST_F(SystemCalendar, TakesTheHostZone)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    EXPECT_EQ(Calendar::system().timeZone, QStringLiteral("Europe/Berlin"));
    EXPECT_FALSE(Calendar::system().locale.isEmpty());

    // An empty zone follows the host too.
    const Date noonUtc = 1'800'014'400; // 2027-01-15 12:00 UTC
    // The checks below need noonUtc to be exactly 12:00 UTC.
    ASSERT_EQ(std::fmod(noonUtc, 86400.0), 43200.0);
    const Calendar host{QString(), QStringLiteral("de_DE")};
    const Calendar tokyo{QStringLiteral("Asia/Tokyo"), QStringLiteral("de_DE")};
    EXPECT_TRUE(host.sameDay(noonUtc, noonUtc + 11 * 3600.0 - 1)); // 23:59:59 in Berlin
    EXPECT_FALSE(host.sameDay(noonUtc, noonUtc + 11 * 3600.0));
    EXPECT_FALSE(tokyo.sameDay(noonUtc, noonUtc + 11 * 3600.0 - 1));
}

// An empty locale follows QLocale's default at the time of each call, not at construction: the
// same calendar formats in German, with a decimal comma in "1,5 KB", and then in US style. The
// saved default is restored at the end.
TEST(CalendarLocale, AnEmptyLocaleIsTheCurrentOne)
{
    const QLocale saved;
    const Calendar noLocale{QString::fromLatin1(TestZone), QString()};
    const Date afternoon = localDate(2026, 12, 15, 15, 4);
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(timeText(afternoon, false, noLocale), QStringLiteral("15:04"));
    EXPECT_EQ(bytesText(1500, noLocale), QStringLiteral("1,5 KB"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(timeText(afternoon, false, noLocale), QStringLiteral("3:04") + Nbsp + QStringLiteral("pm"));
    QLocale::setDefault(saved);
}

} // namespace

namespace {

// Calendar::current() follows changes to TZ after it is made. The test sleeps 1.1 s after each
// change before checking. Only the first change calls tzset here, so the localtime_r check after
// the second relies on the calendar having updated the C library's zone. This test restores TZ on
// its own, since it does not use the fixture.
TEST(CalendarCurrent, FollowsAChangeOfTheSystemZoneWhileRunning)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Helsinki");
    ::tzset();
    const Calendar calendar = Calendar::current();
    // 2026-03-10 12:00 UTC: 14:00 in Helsinki, 08:00 in New York.
    const Date noon = 1773144000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(calendar.hour(noon), 14);
    const Date helsinkiDay = *calendar.startOfDay(noon);

    qputenv("TZ", "America/New_York");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(calendar.hour(noon), 8);
    // New York is on summer time from 8 March 2026: UTC-4 against UTC+2.
    EXPECT_EQ(*calendar.startOfDay(noon) - helsinkiDay, 6 * 3600);
    EXPECT_EQ(timeText(noon, false, calendar),
              timeText(noon, false, Calendar{QStringLiteral("America/New_York"), calendar.locale}));
    // The C library follows too, and with it SQLite's local time.
    time_t t = static_cast<time_t>(noon);
    tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_hour, 8);

    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    ::tzset();
}

} // namespace
