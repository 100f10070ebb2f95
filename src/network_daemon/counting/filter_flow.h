// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// One network flow as the flow source reports it.
struct FilterFlow
{
    // Stable for the flow's life and never reused for another flow.
    QByteArray identifier;
    // 32 bytes naming the process that owns the flow; its sixth 32-bit word
    // (host byte order) is the pid. Absent when the owner is unknown.
    std::optional<QByteArray> sourceAppAuditToken;
    // The remote name the system knows for the flow, if any.
    QString remoteHostname;
    // The remote address as text ("192.0.2.1", "2001:db8::1"), if any.
    QString remoteAddress;
    // The uid that owns the flow's socket; absent when the source can't tell.
    std::optional<quint32> ownerUid = std::nullopt;
};

inline constexpr qsizetype AuditTokenBytes = 32;
inline constexpr qsizetype AuditTokenPidOffset = 20;
// The eighth word tells apart processes that had the same pid, or one
// process before and after an exec, so a cache by token never mixes them.
inline constexpr qsizetype AuditTokenVersionOffset = 28;

// A token for a pid, laid out as the counter reads it.
QByteArray auditTokenForPid(quint32 pid, quint32 version = 0);
