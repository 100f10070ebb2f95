// SPDX-License-Identifier: MIT
#include <algorithm>

#include <gtest/gtest.h>

#include <QStringList>

#include "core/test_calendars.h"
#include "timeline/model/name_order.h"

namespace {

TEST(NameOrder, IgnoresCaseAndComparesDigitRunsByValue)
{
    const NameOrder order(usCalendar());
    QStringList names{QStringLiteral("zoom"),  QStringLiteral("App 10"), QStringLiteral("Arc"),
                      QStringLiteral("app 2"), QStringLiteral("Zed"),    QStringLiteral("ápp 3")};
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
    const QStringList expected{QStringLiteral("app 2"), QStringLiteral("ápp 3"), QStringLiteral("App 10"),
                               QStringLiteral("Arc"),   QStringLiteral("Zed"),   QStringLiteral("zoom")};
    EXPECT_EQ(names, expected);
}

TEST(NameOrder, OnlyEqualNamesCompareEqual)
{
    const NameOrder order(usCalendar());
    EXPECT_EQ(order.compare(QStringLiteral("Mail"), QStringLiteral("Mail")), 0);
    // Apart from case the names are the same, but they still get an order,
    // so sorting never depends on where they stood before.
    const int oneWay = order.compare(QStringLiteral("mail"), QStringLiteral("Mail"));
    EXPECT_NE(oneWay, 0);
    EXPECT_EQ(order.compare(QStringLiteral("Mail"), QStringLiteral("mail")), -oneWay);
    EXPECT_LT(order.compare(QStringLiteral(""), QStringLiteral("a")), 0);
}

TEST(NameOrder, FollowsTheLocale)
{
    // Swedish sorts "ö" after "z"; German sorts it with "o".
    const Calendar swedish{QStringLiteral("UTC"), QStringLiteral("sv_SE")};
    EXPECT_GT(NameOrder(swedish).compare(QStringLiteral("öl"), QStringLiteral("zebra")), 0);
    EXPECT_LT(NameOrder(germanCalendar()).compare(QStringLiteral("öl"), QStringLiteral("zebra")), 0);
}

} // namespace
