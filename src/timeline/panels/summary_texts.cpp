// SPDX-License-Identifier: MIT
#include "timeline/panels/summary_texts.h"

#include <algorithm>

#include "core/text/text.h"
#include "timeline/model/timeline_texts.h"

namespace {

// Adds "s" for every count other than exactly 1, so zero and negative counts also take the plural
// ("0 events").
QString plural(const QString &word, qint64 count)
{
    return count == 1 ? word : word + QStringLiteral("s");
}

} // namespace

int chartScale(const std::array<HourCount, HoursPerDay> &byHour)
{
    // Starts at 0, so an array where every hour has no rows, or only negative rows, ends with a
    // largest of 0.
    int largest = 0;
    for (const HourCount &hour : byHour)
        largest = std::max(largest, hour.rows);
    // A largest of 0 or 1 gives 1, so barHeight never divides by zero. With 5 rows in the busiest
    // hour the scale is 5.
    return largest >= 2 ? largest : 1;
}

double barHeight(const HourCount &hour, int scale)
{
    // Empty hours draw no bar at all, not a 12-point stub.
    if (hour.rows <= 0)
        return 0;
    // Any hour with rows starts at 12 and the busiest reaches 48. With scale 4, an hour with 1 row
    // is 12 + 36 × 1 / 4 = 21. The std::max keeps a scale below 1 from dividing by zero or
    // flipping the sign.
    return 12.0 + 36.0 * hour.rows / std::max(1, scale);
}

QString summaryCountLine(int rows, int apps)
{
    // No rows gives the fixed text whatever apps holds.
    if (rows == 0)
        return QStringLiteral("Nothing on the list");
    return QStringLiteral("%1 %2 from %3 %4")
        .arg(QString::number(rows), plural(QStringLiteral("event"), rows), QString::number(apps),
             plural(QStringLiteral("app"), apps));
}

std::array<SummaryTile, 4> summaryTiles(const TimelineSummary &summary, bool netOff, const Calendar &calendar)
{
    // A sensor missing from the counts or seconds maps counts as zero.
    const int mics = summary.counts.value(Sensor::mic, 0);
    const int cameras = summary.counts.value(Sensor::camera, 0);
    const int nets = summary.counts.value(Sensor::network, 0);
    std::array<SummaryTile, 4> tiles;
    tiles[0] = {shortDurationText(summary.seconds.value(Sensor::mic, 0), calendar),
                QStringLiteral("mic, %1 %2").arg(QString::number(mics), plural(QStringLiteral("time"), mics)), false};
    tiles[1] = {shortDurationText(summary.seconds.value(Sensor::camera, 0), calendar),
                QStringLiteral("camera, %1 %2").arg(QString::number(cameras), plural(QStringLiteral("time"), cameras)),
                false};
    // The "watch off" tile appears only when watching is off and no network hours were counted.
    // Any counted hour shows the real figures even with watching off.
    if (nets == 0 && netOff)
        tiles[2] = {QStringLiteral("–"), QStringLiteral("network watch off"), false};
    else
        tiles[2] = {summary.netBytes > 0 ? bytesText(summary.netBytes, calendar) : QStringLiteral("0 MB"),
                    QStringLiteral("network, %1 %2").arg(QString::number(nets), plural(QStringLiteral("hour"), nets)),
                    false};
    // Only this tile can be orange, and only when at least one row was Busted.
    tiles[3] = {QString::number(summary.busted), QStringLiteral("Busted"), summary.busted > 0};
    return tiles;
}

QString activityLine(const AppActivity &activity, const Calendar &calendar)
{
    QString line =
        QString::number(activity.rows) + QStringLiteral(" ") + plural(QStringLiteral("event"), activity.rows);
    // Duration wins once the app has a minute or more. Under a minute, bytes are shown if there
    // are any, and otherwise only the count. For example, 45 s and 2000 bytes shows the bytes.
    if (activity.seconds >= 60)
        line += QStringLiteral(" · ") + isolated(shortDurationText(activity.seconds, calendar));
    else if (activity.bytes >= 1)
        line += QStringLiteral(" · ") + isolated(bytesText(activity.bytes, calendar));
    return line;
}

QString chartValue(const std::array<HourCount, HoursPerDay> &byHour, Date now, const Calendar &calendar)
{
    QStringList parts;
    // Walks the hours from 0 in order and skips empty ones, so a day with no rows gives an empty
    // string.
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        if (byHour[size_t(hour)].rows > 0)
            parts.append(isolated(hourLabelText(hour, now, calendar)) + QStringLiteral(": ")
                         + QString::number(byHour[size_t(hour)].rows));
    }
    return parts.join(QStringLiteral(", "));
}

QString bustedSentenceLead(int busted)
{
    return QStringLiteral("Busted: ") + QString::number(busted) + QStringLiteral(".");
}

QString bustedSentenceTail(const QStringList &bustedNames)
{
    QStringList shown;
    for (const QString &name : bustedNames)
        shown.append(shownName(name));
    // The verb follows the number of names given. Exactly one name gives "has"; none or several
    // give "have".
    return QStringLiteral(" ") + joinedNames(shown) + QStringLiteral(" ")
        + (bustedNames.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"))
        + QStringLiteral(" some explaining to do.");
}

QString zeroSnoopsTail(const QString &when)
{
    // The leading space lets this follow "Zero snoops." directly; when is inserted as given.
    return QStringLiteral(" Nothing here got Busted ") + when + QStringLiteral(". Nice.");
}
