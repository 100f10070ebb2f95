// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/records/records.h"
#include "core/text/calendar.h"

// The popover's card over the flagged uses of the user's absence that wait
// for an answer.
struct BustedCard
{
    // Every incident began at night: the card shows a moon, else a flag.
    bool overnight = false;
    QString title;
    QString subtitle;

    // From the monitor's away list, oldest first; none of it when it is empty.
    static BustedCard make(const QList<EventRecord> &incidents, const Calendar &calendar);

    bool operator==(const BustedCard &) const = default;
};

// One incident per app, the app's newest, newest app first.
QList<EventRecord> distinctApps(const QList<EventRecord> &incidents);

// The name of the app at that position of the distinct list; the
// unattributed app is "An unknown app" first and "an unknown app" later on.
QString bustedAppName(qsizetype position, const EventRecord &incident);

// The incident began at 22:00 or later, or before 06:00.
bool isOvernight(const EventRecord &incident, const Calendar &calendar);
