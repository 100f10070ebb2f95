// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>

#include "platform/defaults.h"

// Defaults held in memory, for tests.
class MemoryDefaults final : public Defaults
{
public:
    // A key never set, or removed, reads as an invalid QVariant.
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    // Removing a key that is not there changes nothing.
    void remove(const QString &key) override { m_values.remove(key); }

private:
    QHash<QString, QVariant> m_values;
};
