// SPDX-License-Identifier: MIT
#include "shell/menu/hush.h"

#include <algorithm>
#include <cmath>

#include "core/text/text.h"

namespace Hush {

bool isHushed(double hushedUntil, Date now)
{
    return hushedUntil > now;
}

QString title(bool hushed, double hushedUntil, const Calendar &calendar, Date now)
{
    // The day check needs a positive now. Because now defaults to 0, a caller that leaves it out
    // only ever gets the time. For example, now 1000 and until 91001 is more than 86400 ahead, so
    // the day is named.
    constexpr double DaySeconds = 86400;
    if (hushed && now > 0 && hushedUntil - now > DaySeconds)
        return QStringLiteral("Hushed till ") + isolated(dayText(hushedUntil, calendar)) + QStringLiteral(", ")
            + isolated(timeText(hushedUntil, false, calendar));
    if (hushed)
        return QStringLiteral("Hushed till ") + isolated(timeText(hushedUntil, false, calendar));
    return QStringLiteral("Hush for 1 hour");
}

QString hint(bool hushed)
{
    return hushed ? QStringLiteral("Turns notifications back on")
                  : QStringLiteral("Mutes notifications for an hour. Logging carries on.");
}

double toggled(bool hushed, Date now)
{
    // Storing 0 ends the hush, since isHushed(0, now) is false for any positive now.
    return hushed ? 0 : now + LengthSeconds;
}

int msToNextMinute(Date now)
{
    if (!std::isfinite(now))
        return 60000;
    // This is the number of seconds past the last whole minute. With now 125.3 it is 5.3, which
    // gives ceil(54.7 × 1000) = 54700 ms; now 120 gives 60000 ms. max() keeps rounding from ever
    // giving 0 ms.
    const double intoMinute = now - 60 * std::floor(now / 60);
    return std::max(1, int(std::ceil((60 - intoMinute) * 1000)));
}

} // namespace Hush
