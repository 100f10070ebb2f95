// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// A property list file (XML or binary) whose top level is a dictionary, as
// QVariant values: dictionaries are QVariantMap, arrays QVariantList, strings
// QString, integers qint64/quint64, reals double, booleans bool, data
// QByteArray. Nothing when the file is missing, malformed or not a dictionary.
std::optional<QVariantMap> readInfoPlist(const QString &path);
