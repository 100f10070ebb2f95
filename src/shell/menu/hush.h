// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/records/records.h"
#include "core/text/calendar.h"

// The popover's hush: notifications stay silent until the moment stored
// under "hushedUntil" (seconds since 1970; 0 is none), which the notifier
// reads before it posts.
namespace Hush {

inline constexpr double LengthSeconds = 3600;

// Hushed while the stored moment lies strictly after now.
bool isHushed(double hushedUntil, Date now);

// "Hushed till 3:00 pm" or "Hush for 1 hour".
// A hush that ends more than a day from now (a far-future setting) names
// its day as well.
QString title(bool hushed, double hushedUntil, const Calendar &calendar, Date now = 0);

// The button's accessibility hint.
QString hint(bool hushed);

// The value a press stores: an hour from now, or 0 to end a hush early.
double toggled(bool hushed, Date now);

// Milliseconds from now to the start of the next whole minute, at least 1.
int msToNextMinute(Date now);

} // namespace Hush
