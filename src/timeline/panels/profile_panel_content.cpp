// SPDX-License-Identifier: MIT
#include "timeline/panels/profile_panel_content.h"

#include <algorithm>

#include <QDateTime>
#include <QTimeZone>

#include "core/text/text.h"
#include "timeline/model/timeline_row.h"
#include "timeline/model/timeline_texts.h"

namespace {

// A keep period of exactly this many days is named "year" in presenceText rather than given as a
// count.
constexpr int KeepDaysOfAYear = 365;
// The dash of a tile whose number nobody can know.
const QString UnknownTileValue = QStringLiteral("\u2013");

// The calendar's zone as Qt knows it: the host's for an empty id, UTC for
// an id the zone data does not know, as the calendar itself treats them.
QTimeZone qtZone(const Calendar &calendar)
{
    if (calendar.timeZone.isEmpty())
        return QTimeZone::systemTimeZone();
    const QTimeZone zone(calendar.timeZone.toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

} // namespace

QString presenceText(const AppProfile &profile, Date now, int keepDays)
{
    // Live wins over any last-seen time; with neither, the keep period is named, so keepDays 90
    // reads "Nothing in the last 90 days" and 365 reads "Nothing in the last year".
    if (profile.isLive)
        return QStringLiteral("Live right now");
    if (!profile.lastSeen) {
        if (keepDays == KeepDaysOfAYear)
            return QStringLiteral("Nothing in the last ") + QStringLiteral("year");
        return QStringLiteral("Nothing in the last ") + QString::number(keepDays) + QStringLiteral(" days");
    }
    return QStringLiteral("Last seen ") + agoText(*profile.lastSeen, now);
}

QList<ProfileTile> profileTiles(const AppProfile &profile, bool watchingNetwork, const Calendar &calendar)
{
    // The network tiles go blank only when the network is unwatched and no server is known;
    // servers counted earlier still show their numbers while unwatched.
    const bool networkBlank = !watchingNetwork && profile.servers == 0;
    return {
        {QString::number(profile.monthCounts.value(Sensor::mic, 0)), QStringLiteral("mic this month")},
        {QString::number(profile.monthCounts.value(Sensor::camera, 0)), QStringLiteral("camera")},
        {networkBlank ? UnknownTileValue : QString::number(profile.servers),
         profile.servers == 1 ? QStringLiteral("server it talks to") : QStringLiteral("servers it talks to")},
        {networkBlank ? UnknownTileValue : bytesText(profile.sent, calendar), QStringLiteral("sent this week")},
    };
}

HostLine talksToLine(const HostSent &host, const Calendar &calendar)
{
    // An empty host name is shown as "Unnamed servers"; the amount is the byte text followed by "
    // sent".
    return {host.host.isEmpty() ? QStringLiteral("Unnamed servers") : host.host,
            isolated(bytesText(host.sent, calendar)) + QStringLiteral(" sent")};
}

QMap<Sensor, int> monthCounts(const QList<EventRecord> &events, const QString &bundleID)
{
    // Only the app's own events go into buildSessionRows, so its rows chain those events alone
    // with the Timeline's session gap.
    QList<EventRecord> own;
    for (const EventRecord &event : events) {
        if (event.bundleID == bundleID)
            own.append(event);
    }
    QMap<Sensor, int> counts;
    const QList<TimelineRow> rows = buildSessionRows(own, SessionGapSeconds);
    // Both mic and camera always get an entry, zero included, counting the rows whose sensors
    // contain them; a row using both adds one to each.
    for (const Sensor sensor : {Sensor::mic, Sensor::camera}) {
        counts[sensor] = int(std::count_if(rows.cbegin(), rows.cend(),
                                           [sensor](const TimelineRow &row) { return row.sensors.contains(sensor); }));
    }
    return counts;
}

Date profileWeekStart(Date now, const Calendar &calendar)
{
    // Today's start, then six days back, gives a seven-day span; if startOfDay fails, the six days
    // are counted back from now, and if going back fails, that start is kept.
    const Date today = calendar.startOfDay(now).value_or(now);
    return calendar.addingDays(today, -6).value_or(today);
}

Date profileMonthStart(Date now, const Calendar &calendar)
{
    // Local day d of the month gives a shift of 1 - d days: 14:30 on the 17th moves back 16 days
    // to 14:30 on the 1st, then startOfDay gives midnight of the 1st; any failure falls back to
    // now.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(now), qtZone(calendar));
    if (!local.isValid())
        return now;
    const std::optional<Date> sameTimeOnTheFirst = calendar.addingDays(now, 1 - local.date().day());
    if (!sameTimeOnTheFirst)
        return now;
    return calendar.startOfDay(*sameTimeOnTheFirst).value_or(now);
}
