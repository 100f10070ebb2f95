// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The stream of the control centre's sensor-indicator messages, which the
// monitor follows for who uses the microphone and the cameras, and which
// kivimo-sensorlog, standing in for the system log tool, serves: both sides
// take the request from here.

// The one predicate the monitor streams with. The system log tool would
// filter on it; kivimo-sensorlog prints only messages that match it anyway.
inline constexpr char16_t SensorIndicatorPredicate[] =
    u"subsystem == \"com.apple.controlcenter\" AND category == \"sensor-indicators\" AND eventMessage BEGINSWITH "
    u"\"Active activity attributions changed to\"";

// The log tool's arguments for that stream:
// stream --style ndjson --predicate <the predicate>.
inline QStringList sensorIndicatorStreamArguments()
{
    return {QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
            QStringLiteral("--predicate"), QString::fromUtf16(SensorIndicatorPredicate)};
}
