// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"

// Names shorter than this many user-perceived characters stay whole in a
// list row; longer ones give way to the detail.
inline constexpr int WholeNameGraphemes = 25;

// The row's detail after its name: "3 min, live, nobody home" or the net line,
// with " · macOS didn't say who" for the unnamed app.
QString detailLine(const TimelineRow &row, Date now, const Calendar &calendar);

// The row's sensors as raw strings in the order mic, camera, network.
QStringList sensorTags(const TimelineRow &row);

// Whether the name keeps its full width ahead of the detail.
bool nameComesFirst(const QString &name);

// The width the name gets on a line of `available` points, when the name
// alone needs nameWidth and the detail (separator included) detailWidth. The
// detail gets what is left.
double nameLineNameWidth(double available, double nameWidth, double detailWidth, bool nameFirst);
