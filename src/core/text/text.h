// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/text/calendar.h"
#include "core/records/records.h"

// The short texts that notifications and windows show. Unit words, plurals
// and connecting words are fixed English; numbers, times and dates follow the
// calendar's locale and zone. Pure: no state, no logging, no failure.

// Whole seconds, cut toward zero; NaN gives 0 and spans beyond 64 bits clamp.
qint64 wholeSeconds(double seconds);

// A number in the calendar's locale with at most that many fraction digits,
// rounded half to even: 1.25 with one digit is "1.2".
QString decimalText(double value, int maxFractionDigits, const Calendar &calendar);

// "1 byte", "999 bytes", "1.5 KB", "10 KB", "1 MB", ... decimal units up to TB.
QString bytesText(qint64 bytes, const Calendar &calendar);

// "59 sec", "1 hr 0 min"; long form "45 seconds", "2 hours 2 minutes".
QString durationText(Date start, Date end, bool longForm);

// "3 min" in the short form, "3 minutes" in the long form.
QString amountText(qint64 amount, QStringView shortUnit, QStringView unitWord, bool longForm);

// "a.b.screen.capture" → "screen capture"; names with two pieces or a blank stay.
QString friendlyName(const QString &name);

// A name that came from a program, made fit to show: control characters,
// line breaks and bidirectional embeddings, overrides and isolates removed,
// runs of blanks made one. A name that holds right-to-left letters comes
// isolated (U+2068 ... U+2069), so that it cannot reorder the text around
// it; other names come back as they are.
QString shownName(const QString &name);

// A formatted time, date, range or size made fit to set into an English
// line: when it holds right-to-left letters or Arabic digits ("١:٣٤ م",
// "٣٫٥ GB") it comes isolated (U+2068 ... U+2069), so that it reads whole
// and the line around it keeps its English order and direction; a piece in
// left-to-right script comes back as it is.
QString isolated(const QString &piece);

// The time of day in lower case: "3:04 pm", "3:04:05 pm", "15:04".
QString timeText(Date date, bool withSeconds, const Calendar &calendar);

// Abbreviated weekday, day and month as the locale arranges them: "Tue, Dec 15".
QString dayText(Date date, const Calendar &calendar);

// The day and the full month name as the locale arranges them, no year:
// "December 15", "15. Dezember".
QString dayMonthText(Date date, const Calendar &calendar);

// The abbreviated weekday: "Tue".
QString weekdayText(Date date, const Calendar &calendar);

// The hour of day as the locale writes it alone, in lower case: "3 pm", "15 uhr".
QString hourText(Date date, const Calendar &calendar);

// "at 3:04 pm", "yesterday at 3:04 pm" or "on Tue, Dec 15 at 3:04 pm".
QString whenText(Date date, Date now, const Calendar &calendar);

// "a", "a and b", "a, b and c", "a, b and 3 more".
QString joinedNames(const QStringList &names);
