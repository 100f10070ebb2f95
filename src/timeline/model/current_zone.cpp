// SPDX-License-Identifier: MIT
#include "timeline/model/current_zone.h"

Calendar withCurrentZone(const Calendar &calendar)
{
    if (!calendar.timeZone.isEmpty())
        return calendar;
    // Only the zone comes from the system; the caller's locale is kept.
    return Calendar(Calendar::system().timeZone, calendar.locale);
}
