// SPDX-License-Identifier: MIT
#include <cmath>
#include <ctime>

#include <gtest/gtest.h>

#include <QLocale>

#include "core/text/calendar.h"
#include "core/text/text.h"
#include "test_calendars.h"

namespace {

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
    EXPECT_EQ(timeText(evening, false, unknown), QStringLiteral("03:00"));
}

TEST(Calendar, AddingADayKeepsTheWallClockAcrossDaylightSaving)
{
    const Calendar calendar = usCalendar();
    const Date afterSpringForward = localDate(2026, 3, 9, 0, 30);
    EXPECT_EQ(calendar.addingDays(afterSpringForward, -1), localDate(2026, 3, 8, 0, 30));
    EXPECT_EQ(afterSpringForward - *calendar.addingDays(afterSpringForward, -1), 23 * 3600.0);
    const Date afterFallBack = localDate(2026, 11, 2, 0, 30);
    EXPECT_EQ(afterFallBack - *calendar.addingDays(afterFallBack, -1), 25 * 3600.0);
}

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
        tzset();
    }

private:
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

TEST_F(SystemCalendar, TakesTheHostZone)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    EXPECT_EQ(Calendar::system().timeZone, QStringLiteral("Europe/Berlin"));
    EXPECT_FALSE(Calendar::system().locale.isEmpty());

    // An empty zone follows the host too.
    const Date noonUtc = 1'800'014'400; // 2027-01-15 12:00 UTC
    ASSERT_EQ(std::fmod(noonUtc, 86400.0), 43200.0);
    const Calendar host{QString(), QStringLiteral("de_DE")};
    const Calendar tokyo{QStringLiteral("Asia/Tokyo"), QStringLiteral("de_DE")};
    EXPECT_TRUE(host.sameDay(noonUtc, noonUtc + 11 * 3600.0 - 1)); // 23:59:59 in Berlin
    EXPECT_FALSE(host.sameDay(noonUtc, noonUtc + 11 * 3600.0));
    EXPECT_FALSE(tokyo.sameDay(noonUtc, noonUtc + 11 * 3600.0 - 1));
}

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
