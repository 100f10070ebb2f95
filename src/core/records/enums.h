// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

// The enumerations whose cases are stored in the database as fixed raw strings.
// Parsing is an exact, case-sensitive match; any other text gives no case.

enum class Sensor {
    mic,
    camera,
    network,
};

enum class MacState {
    idle,
    locked,
    asleep,
};

enum class MacContext {
    active,
    idle,
    locked,
};

enum class FlagReason {
    lockedOrIdle,
    firstTime,
    oddHour,
    bigUpload,
};

enum class Stance {
    watch,
    slide,
};

inline constexpr std::array<Sensor, 3> AllSensors = {Sensor::mic, Sensor::camera, Sensor::network};

QString rawString(Sensor value);
QString rawString(MacState value);
QString rawString(MacContext value);
QString rawString(FlagReason value);
QString rawString(Stance value);

template<typename Enum>
std::optional<Enum> parseRaw(QStringView text);

template<>
std::optional<Sensor> parseRaw<Sensor>(QStringView text);
template<>
std::optional<MacState> parseRaw<MacState>(QStringView text);
template<>
std::optional<MacContext> parseRaw<MacContext>(QStringView text);
template<>
std::optional<FlagReason> parseRaw<FlagReason>(QStringView text);
template<>
std::optional<Stance> parseRaw<Stance>(QStringView text);

// A reason list as stored in events.flag_reasons: raw strings joined with ","
// in list order. An empty list gives an empty text; the store keeps NULL
// rather than an empty text for an event without reasons.
QString joinReasons(const QList<FlagReason> &reasons);

// Splits a stored reason list on ","; empty pieces and pieces that are no
// raw string are dropped, the order stays.
QList<FlagReason> splitReasons(QStringView stored);
