// SPDX-License-Identifier: MIT
#include "network_daemon/process/cgroup_root.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QList>

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
QByteArray unescape(const QByteArray &field)
{
    // Only a backslash with three more bytes after it is decoded, as an octal byte: "a\040b"
    // becomes "a b".
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            // A value that fails to parse, or one above 255 such as \777, leaves the backslash and
            // the digits copied as they are.
            if (ok && value < 256) {
                text.append(char(value));
                i += 3;
                continue;
            }
        }
        text.append(field.at(i));
    }
    return text;
}

} // namespace

QString cgroup2RootIn(const QByteArray &mountinfo)
{
    // The trailing empty line, or any line without a "-" field, gives an index of -1 and is
    // skipped. The first matching line wins.
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Optional fields come before " - ", so its index varies. The type is the field right
        // after it, field 3 is the root within the file system, and field 4 is the mount point.
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // The root within the file system must be its top, not a subtree
        // bind-mounted somewhere.
        if (separator < 5 || separator + 1 >= fields.size() || fields.at(separator + 1) != "cgroup2"
            || fields.at(3) != "/")
            continue;
        return QFile::decodeName(unescape(fields.at(4)));
    }
    return {};
}

CgroupRoot findOrMountCgroup2(const QString &fallbackPath)
{
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable mountinfo counts as no hierarchy, so the fallback mount is tried.
    if (mountinfo.open(QIODevice::ReadOnly)) {
        const QString found = cgroup2RootIn(mountinfo.readAll());
        if (!found.isEmpty())
            return {found, {}};
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(fallbackPath))
        return {{}, QStringLiteral("no cgroup v2 hierarchy, and %1 can't be made").arg(fallbackPath)};
    // The fresh mount carries no set-uid, device or executable files.
    if (::mount("cgroup2", QFile::encodeName(fallbackPath).constData(), "cgroup2", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr)
        != 0)
        return {{},
                QStringLiteral("no cgroup v2 hierarchy, and mounting one failed: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    return {fallbackPath, {}};
}
