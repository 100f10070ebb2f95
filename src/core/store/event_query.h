// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one query text behind every list of events: the columns Store's event
// reader reads, the condition, then the order by start.
QString eventQuery(const char *condition);
