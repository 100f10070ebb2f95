// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/text/calendar.h"
#include "shell/menu/incident_groups.h"

// The texts of one card of the away window, for one group.

// "2:14 am · 1 hour 5 minutes · 2 more times": when the newest incident
// began, how long it ran or how much it sent, and how many others there are.
QString incidentMetaLine(const IncidentGroup &group, const Calendar &calendar);

// What the app did, told as one story for the whole group.
QString incidentStory(const IncidentGroup &group, const Calendar &calendar);
