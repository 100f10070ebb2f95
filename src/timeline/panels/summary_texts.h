// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include <QString>
#include <QStringList>

#include "core/text/calendar.h"
#include "timeline/model/timeline_summary.h"

// The summary panel's tallest bar stands for this many rows, at least 1.
int chartScale(const std::array<HourCount, HoursPerDay> &byHour);
// 12 + 36 × rows / scale for an hour with rows, else 0.
double barHeight(const HourCount &hour, int scale);

// "5 events from 2 apps", or "Nothing on the list".
QString summaryCountLine(int rows, int apps);

// One of the panel's four figures.
struct SummaryTile
{
    QString value;
    QString caption;
    // Drawn orange rather than on paper.
    bool orange = false;

    bool operator==(const SummaryTile &) const = default;
};

// Mic, camera, network and Busted, in that order.
std::array<SummaryTile, 4> summaryTiles(const TimelineSummary &summary, bool netOff, const Calendar &calendar);

// "3 events · 12 min" or "2 events · 4.5 MB" for a most-active app.
QString activityLine(const AppActivity &activity, const Calendar &calendar);

// "3 pm: 2, 4 pm: 1": the hours with rows, for accessibility.
QString chartValue(const std::array<HourCount, HoursPerDay> &byHour, Date now, const Calendar &calendar);

// The Busted card's sentence after its "Busted: N." lead: " Zoom has some explaining to do.".
QString bustedSentenceTail(const QStringList &bustedNames);
// "Busted: 2."
QString bustedSentenceLead(int busted);
// The lime card's text after "Zero snoops.".
QString zeroSnoopsTail(const QString &when);
