// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/records/records.h"
#include "core/text/calendar.h"

// The choice of how long history stays, and the question asked before a
// shorter period deletes what is older.
struct KeepOption
{
    int days = 0;
    QString title;
};

// 30 "30 days", 90 "90 days", 365 "1 year", in that order.
QList<KeepOption> keepOptions();

// Whether picking `picked` while `stored` is in force asks first.
bool keepNeedsConfirmation(int picked, int stored);

// "Delete history older than 30 days?", "... a year?"; 90 days when there is
// no period (the alert is closing).
QString deleteHistoryTitle(std::optional<int> shorter);

// "Everything from before <day month> goes for good. This can't be undone."
QString deleteHistoryMessage(std::optional<int> shorter, Date now, const Calendar &calendar);

// The height of the settings' scrolling sections: their content's height,
// capped at the main screen's visible height less 180 (720 without a
// screen), never below 0.
double sectionsScrollHeight(double contentHeight, std::optional<double> screenVisibleHeight);
