// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Reading property lists (XML or binary) into Qt values: text, bool, qint64,
// double, QDateTime (UTC), QByteArray, QVariantList and QVariantMap. Anything malformed, too big or too deep gives less, never
// a crash: an unreadable list is an empty map.
namespace infoplist {

// Property lists we read are a few kilobytes; anything far bigger is not one.
inline constexpr qint64 MaxBytes = 4 * 1024 * 1024;
// Deeper containers are left out rather than walked.
inline constexpr int MaxDepth = 32;

// The top-level dictionary of a property list in memory.
QVariantMap parse(const QByteArray &bytes);
// The top-level dictionary of the property-list file at path.
QVariantMap read(const QString &path);

} // namespace infoplist
