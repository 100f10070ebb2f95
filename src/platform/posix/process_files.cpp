// SPDX-License-Identifier: MIT
#include "platform/posix/process_files.h"

#include <limits>

#include <QDir>
#include <QFile>

namespace {

// Longer than any path the kernel gives for a link in /proc.
constexpr qsizetype MaxLinkBytes = 4096;

// readlink does not add a terminating NUL, so the length it returns marks the end of the text. An
// empty result, an error, or a result that fills the whole buffer (possibly cut short) all give an
// empty string.
QString readLink(const QString &path)
{
    // QFile::symLinkTarget makes the target absolute against the link's
    // folder; the kernel's text is what we want, unchanged.
    QByteArray buffer(MaxLinkBytes, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    if (length <= 0 || length >= buffer.size())
        return {};
    buffer.truncate(length);
    return QFile::decodeName(buffer);
}

} // namespace

std::optional<pid_t> parsePid(const QByteArray &text)
{
    // Ten digits at most, so the qint64 below cannot overflow: "9999999999" is the largest input
    // that gets through.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Leading zeros are accepted: "0042" gives 42.
        value = value * 10 + (c - '0');
    }
    // "0" is rejected, and so is any value above pid_t's maximum, such as "9999999999".
    if (value <= 0 || value > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

QList<pid_t> processIds(const QString &procRoot)
{
    QList<pid_t> pids;
    // Names like "self" or "sys" fail parsePid and are skipped.
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // toLatin1 turns characters outside Latin-1 into '?', which then fail the digit check.
        if (const std::optional<pid_t> pid = parsePid(name.toLatin1()))
            pids.append(*pid);
    }
    return pids;
}

QStringList openFileTargets(const QString &procRoot, pid_t pid)
{
    const QString fdDir = QStringLiteral("%1/%2/fd").arg(procRoot).arg(pid);
    QStringList targets;
    // QDir::System is needed because socket and pipe descriptors link to targets that do not
    // exist, and QDir would skip them without it.
    const QStringList fds = QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        const QString target = readLink(fdDir + QLatin1Char('/') + fd);
        if (!target.isEmpty())
            targets.append(target);
    }
    return targets;
}

QSet<quint64> socketInodes(const QString &procRoot, pid_t pid)
{
    QSet<quint64> inodes;
    const QString prefix = QStringLiteral("socket:[");
    for (const QString &target : openFileTargets(procRoot, pid)) {
        if (!target.startsWith(prefix) || !target.endsWith(QLatin1Char(']')))
            continue;
        bool ok = false;
        // Example: "socket:[12345]" has length 14, so mid(8, 14 - 8 - 1) gives "12345".
        const quint64 inode = target.mid(prefix.size(), target.size() - prefix.size() - 1).toULongLong(&ok);
        if (ok)
            inodes.insert(inode);
    }
    return inodes;
}

QString executablePath(const QString &procRoot, pid_t pid)
{
    QString path = readLink(QStringLiteral("%1/%2/exe").arg(procRoot).arg(pid));
    // A program replaced on disk while it runs (an upgrade) is still itself.
    const QString deleted = QStringLiteral(" (deleted)");
    // Example: "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    // A target that is empty or relative, as happens when there is no executable to point to,
    // gives an empty result.
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}
