// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// The user's defaults: small typed settings that survive restarts.
// A missing or unreadable key reads 0, 0.0 or false.
class Defaults
{
public:
    virtual ~Defaults() = default;

    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    qint64 integer(const QString &key) const;
    double real(const QString &key) const;
    bool boolean(const QString &key) const;
};
