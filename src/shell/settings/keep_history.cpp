// SPDX-License-Identifier: MIT
#include "shell/settings/keep_history.h"

#include <algorithm>

#include "core/text/text.h"

namespace {
// Period the title and message use when no shorter period is pending, so the alert's text still
// reads sensibly while it closes.
constexpr int DefaultShorterDays = 90;
constexpr int YearDays = 365;
constexpr double DaySeconds = 86400.0;
constexpr double ScreenMarginPoints = 180;
constexpr double NoScreenCapPoints = 720;
} // namespace

QList<KeepOption> keepOptions()
{
    return {{30, QStringLiteral("30 days")}, {90, QStringLiteral("90 days")}, {YearDays, QStringLiteral("1 year")}};
}

bool keepNeedsConfirmation(int picked, int stored)
{
    // Only a strictly shorter period asks first. With 90 days stored, picking 30 returns true,
    // while picking 90 or 365 returns false and the pick is stored at once.
    return picked < stored;
}

QString deleteHistoryTitle(std::optional<int> shorter)
{
    const int days = shorter.value_or(DefaultShorterDays);
    // Only 365 becomes "a year"; any other count is spelled out, so 30 gives "Delete history older
    // than 30 days?".
    const QString period =
        days == YearDays ? QStringLiteral("a year") : QString::number(days) + QStringLiteral(" days");
    return QStringLiteral("Delete history older than ") + period + u'?';
}

QString deleteHistoryMessage(std::optional<int> shorter, Date now, const Calendar &calendar)
{
    // The period is turned into seconds before it is subtracted: 30 days moves the date back by 30
    // × 86400 = 2,592,000 seconds.
    const Date before = now - shorter.value_or(DefaultShorterDays) * DaySeconds;
    return QStringLiteral("Everything from before ") + isolated(dayMonthText(before, calendar))
        + QStringLiteral(" goes for good. This can't be undone.");
}

double sectionsScrollHeight(double contentHeight, std::optional<double> screenVisibleHeight)
{
    // With a screen, the cap is its visible height less 180, so 900 points gives 720. Without a
    // screen the cap is 720, and the max with 0 keeps a screen under 180 points from giving a
    // negative height.
    const double cap = screenVisibleHeight ? *screenVisibleHeight - ScreenMarginPoints : NoScreenCapPoints;
    return std::max(0.0, std::min(contentHeight, cap));
}
