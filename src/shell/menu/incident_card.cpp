// SPDX-License-Identifier: MIT
#include "shell/menu/incident_card.h"

#include <optional>

#include <QStringList>

#include "core/text/sentences.h"
#include "core/text/text.h"
#include "shell/menu/count_texts.h"

QString incidentMetaLine(const IncidentGroup &group, const Calendar &calendar)
{
    const EventRecord &last = group.last();
    QStringList parts{isolated(timeText(last.start, false, calendar))};
    // The meta line shows only the newest incident's bytes, while the story sums the bytes of the
    // whole group.
    if (last.sensor == Sensor::network)
        parts << isolated(bytesText(last.bytes, calendar));
    else if (!last.end)
        parts << QStringLiteral("still going");
    else
        parts << durationText(last.start, *last.end, true);
    // A group of 3 adds "2 more times".
    if (group.size() > 1)
        parts << CountTexts::moreTimes(group.size() - 1);
    return parts.join(QStringLiteral(" · "));
}

QString incidentStory(const IncidentGroup &group, const Calendar &calendar)
{
    const EventRecord &last = group.last();
    // The bytes are summed over the whole group; the host is taken from the newest incident alone.
    if (last.sensor == Sensor::network) {
        qint64 bytes = 0;
        for (const EventRecord &incident : group)
            bytes += incident.bytes;
        return uploadStory(bytes, last.host, calendar);
    }
    QList<FlagReason> reasons;
    // The reasons of every incident are appended in group order, with repeats kept.
    for (const EventRecord &incident : group)
        reasons << incident.reasons;
    std::optional<double> duration;
    // A duration is given only for a single incident that has ended. A group of several, or one
    // still running, tells its story without a length.
    if (group.size() == 1 && last.end)
        duration = *last.end - last.start;
    return sensorStory(last.sensor, reasons, true, duration);
}
