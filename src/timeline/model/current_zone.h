// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/calendar.h"

// The calendar as it stands right now: its own zone, or, when it names none,
// the zone the system is in at this moment. Taken afresh for each load, so a
// laptop that travels needs no restart, and then kept for what that load
// shows, so its days and times stay those of one zone.
Calendar withCurrentZone(const Calendar &calendar);
