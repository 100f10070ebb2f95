// SPDX-License-Identifier: MIT
#include "network_daemon/counting/app_paths.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/log.h"

// Stores the lookup that `of` calls when a token is not cached; `currentPath` fits its signature.
AppPaths::AppPaths(Lookup lookup)
    : m_lookup(std::move(lookup))
{
}

// Ignores the token's version and reads whatever executable the pid runs at the moment of the
// call.
std::optional<QString> AppPaths::currentPath(quint32 pid, quint32, int &error)
{
    return procPath(pid, error);
}

std::optional<QString> AppPaths::procPath(quint32 pid, int &error)
{
    QByteArray buffer(4096, '\0');
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // `readlink` writes no terminator and cuts the path at the buffer's 4096 bytes. A result below
    // 1 means failure, with errno set by the call, or an empty link.
    const ssize_t length = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 1) {
        error = errno;
        return std::nullopt;
    }
    buffer.truncate(length);
    // Keeps only the bytes before the first zero byte, if the link text holds one.
    const qsizetype zero = buffer.indexOf('\0');
    if (zero >= 0)
        buffer.truncate(zero);
    return QString::fromUtf8(buffer);
}

QString AppPaths::of(const FilterFlow &flow)
{
    // The fixed-offset reads below need a token of exactly `AuditTokenBytes`.
    if (!flow.sourceAppAuditToken || flow.sourceAppAuditToken->size() != AuditTokenBytes) {
        qCDebug(lcNetworkExtension, "No app for a flow: no audit token");
        return {};
    }
    const QByteArray &token = *flow.sourceAppAuditToken;
    {
        // Only the cache probe is locked; the lookup runs unlocked, so two threads may look up the
        // same token, and the later insert replaces the earlier one.
        const std::lock_guard guard(m_lock);
        const auto hit = m_byToken.constFind(token);
        if (hit != m_byToken.constEnd())
            return *hit;
    }

    quint32 pid = 0;
    std::memcpy(&pid, token.constData() + AuditTokenPidOffset, sizeof pid);
    int error = 0;
    quint32 version = 0;
    std::memcpy(&version, token.constData() + AuditTokenVersionOffset, sizeof version);
    const std::optional<QString> path = m_lookup(pid, version, error);
    if (!path) {
        qCDebug(lcNetworkExtension, "No app for a flow: pid %u, errno %d", pid, error);
        return {};
    }

    const std::lock_guard guard(m_lock);
    // Past `MaxCached` entries the whole cache is dropped at the next miss, and `m_copies` with
    // it, so it holds only paths that `m_byToken` still uses.
    if (m_byToken.size() > MaxCached) {
        m_byToken.clear();
        m_copies.clear();
    }
    // Every process of a program gives its own copy of the same path: the
    // cache keeps one, however many processes it names.
    auto copy = m_copies.constFind(*path);
    if (copy == m_copies.constEnd())
        copy = m_copies.insert(*path);
    m_byToken.insert(token, *copy);
    return *copy;
}

qsizetype AppPaths::cachedCount() const
{
    const std::lock_guard guard(m_lock);
    return m_byToken.size();
}
