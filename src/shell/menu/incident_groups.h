// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/records/records.h"

// The unanswered away incidents of one app and one sensor, oldest first;
// never empty. Its last element speaks for the group.
using IncidentGroup = QList<EventRecord>;

// "<bundle id> <sensor>": the key of an incident's group.
QString incidentGroupKey(const EventRecord &incident);

// The away list (oldest first) in groups, the group with the newest last
// element first; groups whose last elements start together keep the order in
// which their keys first appear.
QList<IncidentGroup> incidentGroups(const QList<EventRecord> &away);

// The apps among the groups; an app with mic and camera groups counts once.
qsizetype groupAppCount(const QList<IncidentGroup> &groups);
