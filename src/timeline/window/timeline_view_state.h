// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "timeline/model/timeline_range.h"
#include "timeline/model/timeline_row.h"
#include "timeline/window/timeline_filter.h"

// The app picked in the sidebar. Rows and sidebar entries are matched to it
// by bundle identifier alone.
struct PickedApp
{
    QString bundleID;
    QString name;

    bool operator==(const PickedApp &) const = default;
};

// What the user chose in the Timeline window; a load never changes it.
struct TimelineViewState
{
    TimelineRange range = TimelineRange::Day;
    TimelineFilter filter = TimelineFilter::All;
    QString search;
    std::optional<PickedApp> pickedApp;
    // The identity (TimelineRow::id) of the selected row.
    std::optional<QString> pickedRow;

    bool operator==(const TimelineViewState &) const = default;
};

// The title and message shown instead of the list when no row is visible.
struct EmptyState
{
    QString title;
    QString message;

    bool operator==(const EmptyState &) const = default;
};

// The search with spaces and tabs cut from both ends; line breaks stay.
QString trimmedSearch(const QString &search);

// A name passes when it contains the trimmed search, letter case aside as
// the locale (an ICU id; empty for the application's) folds it: "STRASSE"
// finds "Straße", and in Turkish "istanbul" finds "İstanbul". An empty
// search passes every name.
bool matchesSearch(const QString &name, const QString &trimmed, const QString &locale = {});

// The rows, or only the picked app's, in their order.
QList<TimelineRow> appRows(const QList<TimelineRow> &rows, const TimelineViewState &state);
// The app rows that pass the filter and the name search: the rows on screen.
QList<TimelineRow> visibleRows(const QList<TimelineRow> &rows, const TimelineViewState &state,
                               const QString &locale = {});
// The visible row whose identity is the picked row.
std::optional<TimelineRow> selectedRow(const QList<TimelineRow> &visible, const TimelineViewState &state);

// The number of rows that pass the filter.
int filterCount(const QList<TimelineRow> &rows, TimelineFilter filter);

// "today", "in the past 7 days", "in the past 30 days".
QString rangePhrase(TimelineRange range);
// "Today", "Past 7 days", "Past 30 days": the heading and the scope's range word.
QString rangeHeading(TimelineRange range);
// The range heading, or the filter's word and the range in lower case: "Microphone, today".
QString scopeLabel(TimelineRange range, TimelineFilter filter);

// The line beside the heading: the date for the day range, else the range's
// first day, an en dash and today, each as day and abbreviated month.
QString dateLine(TimelineRange range, Date now, const Calendar &calendar);

// The empty state for the state, the loaded rows and whether network watch is on.
EmptyState emptyState(const QList<TimelineRow> &rows, const TimelineViewState &state, bool watchingNetwork);

// "3 of 12 events today": the visible rows of the picked app of all the rows
// that pass the filter and search.
QString pickedAppCountText(int visible, int total, TimelineRange range);

// "Kivimo past 7 days 2026-12-15.csv": the suggested export name, dated in UTC.
QString exportFileName(TimelineRange range, Date now);
