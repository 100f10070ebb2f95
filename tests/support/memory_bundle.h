// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>

#include "platform/bundle.h"

// Bundles held in memory, by path: a test adds the ones that open.
class MemoryBundle final : public Bundle
{
public:
    void add(const QString &path, const QVariantMap &info = {}) { m_bundles.insert(path, info); }

    std::optional<BundleInfo> open(const QString &path) const override
    {
        ++m_opens;
        const auto it = m_bundles.constFind(path);
        if (it == m_bundles.cend())
            return std::nullopt;
        return BundleInfo{path, *it};
    }

    int opens() const { return m_opens; }

private:
    QHash<QString, QVariantMap> m_bundles;
    mutable int m_opens = 0;
};
