// SPDX-License-Identifier: MIT
#include "shell/menu/incident_groups.h"

#include <algorithm>

#include <QHash>
#include <QSet>

QString incidentGroupKey(const EventRecord &incident)
{
    // The bundle ID and the sensor's raw string joined by one space, for example
    // "com.example.Recorder mic". Incidents sharing both land in one group.
    return incident.bundleID + u' ' + rawString(incident.sensor);
}

QList<IncidentGroup> incidentGroups(const QList<EventRecord> &away)
{
    QList<IncidentGroup> groups;
    // Maps each key to its group's position, so an incident joins its group with one hash lookup.
    // Within a group, incidents keep the away list's order.
    QHash<QString, qsizetype> index;
    for (const EventRecord &incident : away) {
        const QString key = incidentGroupKey(incident);
        const auto found = index.constFind(key);
        if (found == index.cend()) {
            index.insert(key, groups.size());
            groups.append(IncidentGroup{incident});
        } else {
            groups[*found].append(incident);
        }
    }
    // Sorts newest last start first. If A-mic's last incident starts at 10:00 and B-camera's at
    // 12:00, B comes first; a stable sort leaves ties in first-appearance order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const IncidentGroup &a, const IncidentGroup &b) { return a.last().start > b.last().start; });
    return groups;
}

qsizetype groupAppCount(const QList<IncidentGroup> &groups)
{
    QSet<QString> apps;
    // Any element would do: each group's key includes the bundle ID, so all of a group's incidents
    // share it.
    for (const IncidentGroup &group : groups)
        apps.insert(group.first().bundleID);
    return apps.size();
}
