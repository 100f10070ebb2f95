// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"

// One time-stamp line of the event panel.
struct EventStamp
{
    // What the stamp marks: "Mic on", "Camera off", "From", "To", "Hour", "Ended".
    QString label;
    // When, or a state such as "Still going".
    QString time;
    // A qualifier such as a day or why the span began; empty when none.
    QString note;
    // The stamp describes something still going on.
    bool live = false;

    bool operator==(const EventStamp &) const = default;
};

// The stamps of a row, earliest first: for a mic-camera row, when each
// sensor went on and off (events close together make one span); for a
// network row, when its upload began and the hour ended, or the hour alone.
QList<EventStamp> eventStamps(const TimelineRow &row, Date now, const Calendar &calendar);
