// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include "network_daemon/counting/filter_flow.h"

// The executable path of each flow's program, read once per process (audit
// token) and kept. Safe to call from any thread.
class AppPaths
{
public:
    // The executable path of a pid, or nothing with errno-style error set;
    // version is the audit token's, which may fix the program the pid ran
    // when its flow began (0: whatever the pid runs now).
    using Lookup = std::function<std::optional<QString>(quint32 pid, quint32 version, int &error)>;

    static constexpr qsizetype MaxCached = 5000;

    explicit AppPaths(Lookup lookup);

    // The path of the flow's program; empty when it has no audit token or
    // the lookup fails.
    QString of(const FilterFlow &flow);
    qsizetype cachedCount() const;

    static std::optional<QString> procPath(quint32 pid, int &error);
    // procPath, whatever the version.
    static std::optional<QString> currentPath(quint32 pid, quint32 version, int &error);

private:
    const Lookup m_lookup;
    mutable std::mutex m_lock;
    QHash<QByteArray, QString> m_byToken;
    // The distinct paths m_byToken holds.
    QSet<QString> m_copies;
};
