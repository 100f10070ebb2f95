// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "core/identity/plist_guard.h"

// Reading property lists (XML or binary) into Qt values: text, bool, qint64,
// double, QDateTime (UTC), QByteArray, QVariantList and QVariantMap. Every
// list passes the guard first (limits in plist_guard.h): anything malformed,
// too big or too deep is an empty map, never a crash.
namespace infoplist {

// The top-level dictionary of a property list in memory.
QVariantMap parse(const QByteArray &bytes);
// The top-level dictionary of the property-list file at path.
QVariantMap read(const QString &path);

} // namespace infoplist
