// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

inline constexpr quint32 DefaultFirstRegularUid = 1000;
inline constexpr char DefaultLoginDefsPath[] = "/etc/login.defs";

// The first uid of a regular (human) account: UID_MIN of the login
// definitions at path; DefaultFirstRegularUid when the file is missing or
// unreadable or gives no usable value. Every lower uid is a system account.
quint32 readFirstRegularUid(const QString &path = QString::fromLatin1(DefaultLoginDefsPath));
