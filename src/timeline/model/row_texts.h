// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "core/text/calendar.h"
#include "core/records/store_records.h"
#include "timeline/model/timeline_row.h"

// The detail line of a network row: what stands out about the hour, such as
// "120 MB up to example.com", "40 MB streamed in" or "3 servers · 2.1 MB".
QString netLine(const NetHour &hour, const Calendar &calendar);

// Why the row got Busted, one sentence per reason of its events, each once.
QStringList reasonSentences(const TimelineRow &row, const Calendar &calendar);
