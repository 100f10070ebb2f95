// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A bundle directory as opened: where it is and its information dictionary.
// Values keep their property-list types (text, number, boolean, list, map,
// data, date), so a caller can tell a text entry from anything else.
struct BundleInfo
{
    QString path;
    QVariantMap info;

    // "CFBundleIdentifier" when it is a non-empty text.
    std::optional<QString> identifier() const;
    QVariant value(const QString &key) const { return info.value(key); }
};

// Opens bundle directories (an app, an XPC service, a system extension).
class Bundle
{
public:
    virtual ~Bundle() = default;

    // No value when nothing opens at path. A bundle whose information
    // dictionary is missing or unreadable opens with an empty one.
    virtual std::optional<BundleInfo> open(const QString &path) const = 0;
};
