// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <set>

#include <QHashFunctions>
#include <QList>
#include <QString>

#include "core/records/enums.h"

// A point in time: seconds since 1970-01-01 00:00 UTC, as the database stores it.
using Date = double;

// The bundle identifier of a use whose program the system did not name.
inline const QString UnattributedID = QStringLiteral("?");

// One sensor in use by one program: a bundle identifier, an absolute
// executable path, or "?" for an unattributed use.
struct Use
{
    Sensor sensor = Sensor::mic;
    QString bundleID;

    // One entry of an attribution list: "mic:" or "cam:" and the program's
    // identifier. No use for any other kind or shape.
    static std::optional<Use> fromAttribution(QStringView entry);

    bool operator==(const Use &) const = default;
};

// A program that uses at least one sensor right now; identified by bundleID.
struct LiveApp
{
    QString bundleID;
    QString name;
    std::set<Sensor> sensors;
    Date since = 0;

    const QString &id() const { return bundleID; }
    bool operator==(const LiveApp &) const = default;
};

// One row of the events table joined with its app.
struct EventRecord
{
    QString bundleID;
    QString name;
    Sensor sensor = Sensor::mic;
    Date start = 0;
    std::optional<Date> end;
    MacContext context = MacContext::active;
    QList<FlagReason> reasons;
    qint64 bytes = 0;
    QString host;
    bool reviewed = false;

    // Busted exactly when there is a reason.
    bool flagged() const { return !reasons.isEmpty(); }
    bool operator==(const EventRecord &) const = default;
};

// One row of mac_states.
struct MacSpan
{
    MacState state = MacState::idle;
    Date start = 0;
    std::optional<Date> end;

    bool operator==(const MacSpan &) const = default;
};

// One row of app_rules with its app.
struct Ruling
{
    QString bundleID;
    QString name;
    Sensor sensor = Sensor::mic;
    Stance stance = Stance::watch;

    bool operator==(const Ruling &) const = default;
};

size_t qHash(const Use &use, size_t seed = 0);
size_t qHash(const EventRecord &event, size_t seed = 0);
size_t qHash(const Ruling &ruling, size_t seed = 0);

template<>
struct std::hash<Use>
{
    size_t operator()(const Use &v) const { return qHash(v); }
};
template<>
struct std::hash<EventRecord>
{
    size_t operator()(const EventRecord &v) const { return qHash(v); }
};
template<>
struct std::hash<Ruling>
{
    size_t operator()(const Ruling &v) const { return qHash(v); }
};
