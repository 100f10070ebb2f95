// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringList>

// One ndjson line, newline included, as the system log tool prints it for
// the control centre's sensor-indicator message naming these attributions
// ("mic:ID", "cam:ID").
QByteArray attributionLine(const QStringList &attributions);

// Whether the command line asks for what this program streams: the
// monitor's sensor-indicator stream.
bool isStreamRequest(const QStringList &arguments);
