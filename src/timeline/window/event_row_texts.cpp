// SPDX-License-Identifier: MIT
#include "timeline/window/event_row_texts.h"

#include <algorithm>

#include <QTextBoundaryFinder>

#include "core/text/text.h"
#include "timeline/model/row_texts.h"
#include "timeline/model/timeline_texts.h"

QString detailLine(const TimelineRow &row, Date now, const Calendar &calendar)
{
    QString detail;
    // Network rows show only the net line. Other rows measure up to now while they have no end.
    if (row.net) {
        detail = netLine(*row.net, calendar);
    } else {
        QStringList parts{durationText(row.start, row.end.value_or(now), false)};
        if (!row.end)
            parts.append(QStringLiteral("live"));
        // Idle and locked are exclusive; any other context adds nothing.
        if (row.context == MacContext::idle)
            parts.append(QStringLiteral("nobody home"));
        else if (row.context == MacContext::locked)
            parts.append(QStringLiteral("Mac locked"));
        detail = parts.join(QStringLiteral(", "));
    }
    // The unattributed suffix is added in both branches, after the net line or the joined parts.
    if (row.bundleID == UnattributedID)
        detail += QStringLiteral(" · macOS didn't say who");
    return detail;
}

QStringList sensorTags(const TimelineRow &row)
{
    QStringList tags;
    // Going through AllSensors fixes the tag order, whatever order the row's set holds.
    for (Sensor sensor : AllSensors) {
        if (row.sensors.contains(sensor))
            tags.append(rawString(sensor));
    }
    return tags;
}

bool nameComesFirst(const QString &name)
{
    // Counts user-perceived characters, so an emoji made of several code points counts once. An
    // empty name counts 0 and comes first.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int graphemes = 0;
    while (finder.toNextBoundary() != -1)
        ++graphemes;
    return graphemes < WholeNameGraphemes;
}

double nameLineNameWidth(double available, double nameWidth, double detailWidth, bool nameFirst)
{
    // A negative width counts as none.
    const double room = std::max(0.0, available);
    if (nameFirst)
        return std::min(nameWidth, room);
    // The detail keeps its full width first and the name gets the rest, capped at its own width.
    // With 200 available, a detail of 150 and a name of 80, the name gets 50. With 100 available
    // it gets 0.
    return std::clamp(room - detailWidth, 0.0, nameWidth);
}
