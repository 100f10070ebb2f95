// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/text/calendar.h"
#include "core/records/enums.h"
#include "core/records/records.h"

// The short texts of the Timeline window's list, rows and panels. Words,
// units and separators are fixed English; numbers and times follow the
// calendar's locale and zone.

// "just now", "5 min ago", "3 hr ago", "yesterday", "4 days ago".
QString agoText(Date date, Date now);

// "59 sec", "1 min 1 s", "2 min", "1 hr 0 min".
QString preciseDurationText(Date start, Date end);

// "0 min", "59 sec", "2 min", "1.5 hr", "10 hr".
QString shortDurationText(double seconds, const Calendar &calendar);

// "10:00 – 11:00 am": a day period shared by both ends is written once.
QString timeRangeText(Date start, Date end, const Calendar &calendar);

// The hour alone, in lower case: "3 pm"; "15 uhr" in German.
QString hourOfDayText(Date date, const Calendar &calendar);

// hourOfDayText of the moment the given hour (0 to 23) of now's day begins,
// for labels of the hours of a day; found through the calendar, so a
// daylight-saving day still labels hour 6 "6 am".
QString hourLabelText(int hour, Date now, const Calendar &calendar);

// The non-empty texts, joined with ", ".
QString joinNonEmpty(const QStringList &texts);

// "In use", "Locked", "Idle since 9:12 pm", "Locked since Mon 11:40 pm": the
// Mac's state when an event began, with the start of the matching span.
QString macStateLabel(MacContext context, Date start, const QList<MacSpan> &spans, Date now, const Calendar &calendar);
