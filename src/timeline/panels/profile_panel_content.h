// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"
#include "core/text/calendar.h"
#include "core/text/sentences.h"
#include "timeline/panels/event_panel_content.h"

// What the profile panel shows about one app, decided from its profile.

// A number and its caption, as a stat tile shows them.
struct ProfileTile
{
    QString value;
    QString caption;

    bool operator==(const ProfileTile &) const = default;
};

// "Live right now", "Last seen 3 hr ago", "Nothing in the last year" or
// "Nothing in the last 90 days".
QString presenceText(const AppProfile &profile, Date now, int keepDays);

// Mic and camera this month, then servers and bytes sent this week; the
// network pair reads "–" while the network is not watched and no server
// is known.
QList<ProfileTile> profileTiles(const AppProfile &profile, bool watchingNetwork, const Calendar &calendar);

// A host the app sends to: its name ("Unnamed servers" when it has none)
// and "… sent".
HostLine talksToLine(const HostSent &host, const Calendar &calendar);

// How many of the app's mic and camera rows (events chained as the
// Timeline chains them) used each sensor; a row with both counts for both.
QMap<Sensor, int> monthCounts(const QList<EventRecord> &events, const QString &bundleID);

// Where the week of the network tiles begins: the start of the day six days
// before today; today's start when the calendar cannot go back.
Date profileWeekStart(Date now, const Calendar &calendar);

// The start of the calendar month that holds now; now itself when the
// calendar cannot place it.
Date profileMonthStart(Date now, const Calendar &calendar);
