// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringList>

// The one predicate the app streams with; the system log tool would filter
// on it, and this stand-in prints only messages that match it anyway.
inline constexpr char16_t SensorIndicatorPredicate[] =
    u"subsystem == \"com.apple.controlcenter\" AND category == \"sensor-indicators\" AND eventMessage BEGINSWITH "
    u"\"Active activity attributions changed to\"";

// One ndjson line, newline included, as the system log tool prints it for
// the control centre's sensor-indicator message naming these attributions
// ("mic:ID", "cam:ID").
QByteArray attributionLine(const QStringList &attributions);

// Whether the command line asks for what this program streams:
// stream --style ndjson --predicate <the predicate>.
bool isStreamRequest(const QStringList &arguments);
