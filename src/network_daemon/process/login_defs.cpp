// SPDX-License-Identifier: MIT
#include "network_daemon/process/login_defs.h"

#include <QFile>
#include <QList>

#include "platform/log.h"

namespace {

// The login definitions are a few kilobytes; a larger file is not one.
constexpr qint64 MaxLoginDefsBytes = 1024 * 1024;

} // namespace

quint32 readFirstRegularUid(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return DefaultFirstRegularUid;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNetworkExtension, "Can't read %s: taking uid %u as the first regular user", qUtf8Printable(path),
                  DefaultFirstRegularUid);
        return DefaultFirstRegularUid;
    }
    std::optional<quint32> found;
    for (const QByteArray &line : file.read(MaxLoginDefsBytes).split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words.at(0) != "UID_MIN")
            continue;
        bool ok = false;
        // Like the shadow tools: decimal, or octal and hexadecimal with their prefixes.
        const quint32 value = words.at(1).toUInt(&ok, 0);
        found = ok ? std::optional(value) : std::nullopt;
    }
    return found.value_or(DefaultFirstRegularUid);
}
