// SPDX-License-Identifier: MIT
#include "network_daemon/counting/executable_paths.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <QFile>

namespace {

// Mount tables of thousands of mounts stay far below this.
constexpr qint64 MaxMountInfoBytes = 8 * 1024 * 1024;
// Paths through the daemon's mounts tried for one executable.
constexpr qsizetype MaxCandidates = 16;

struct Mount
{
    QByteArray device;
    QString root;
    QString point;
};

// A mountinfo field: space, tab, newline and backslash come as \ooo.
QString unescaped(const QByteArray &field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            plain += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        plain += field[i];
    }
    return QFile::decodeName(plain);
}

QList<Mount> parseMounts(const QByteArray &text)
{
    QList<Mount> mounts;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root mount-point options ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields[2].contains(':') || !fields[3].startsWith('/') || !fields[4].startsWith('/'))
            continue;
        mounts.append(Mount{fields[2], unescaped(fields[3]), unescaped(fields[4])});
    }
    return mounts;
}

// Whether path is prefix or lies under it.
bool isUnder(const QString &path, const QString &prefix)
{
    if (prefix == u"/")
        return path.startsWith(u'/');
    return path == prefix || (path.startsWith(prefix) && path.at(prefix.size()) == u'/');
}

// prefix followed by the part of path below under.
QString rebased(const QString &prefix, const QString &path, const QString &under)
{
    const QString rest = under == u"/" ? path : path.sliced(under.size());
    if (rest.isEmpty())
        return prefix;
    return prefix == u"/" ? rest : prefix + rest;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(MaxMountInfoBytes) : QByteArray();
}

quint32 kernelDevice(dev_t device)
{
    return (quint32(major(device)) << 20) | quint32(minor(device));
}

} // namespace

const QString ExecutablePaths::UnverifiedFolder = QStringLiteral("/(unverified)");

ExecutablePaths::ExecutablePaths(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
    struct stat init = {};
    if (::stat(QFile::encodeName(m_procRoot + QStringLiteral("/1/ns/mnt")).constData(), &init) == 0)
        m_initNamespace = quint32(init.st_ino);
}

QString ExecutablePaths::unverified(const QString &claimed)
{
    QString name = claimed.sliced(claimed.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("program");
    return UnverifiedFolder + u'/' + name;
}

QStringList ExecutablePaths::hostCandidates(const QString &claimed, const QByteArray &processMounts,
                                            const QByteArray &ownMounts)
{
    // The mount the path lies on: the one at the longest prefix, the last
    // mounted of those at the same place.
    const Mount *holding = nullptr;
    const QList<Mount> theirs = parseMounts(processMounts);
    for (const Mount &mount : theirs) {
        if (isUnder(claimed, mount.point) && (!holding || mount.point.size() >= holding->point.size()))
            holding = &mount;
    }
    if (!holding)
        return {};
    // The path within that file system, then wherever the daemon has that
    // part of the file system mounted.
    const QString within = rebased(holding->root, claimed, holding->point);
    QStringList candidates;
    for (const Mount &mount : parseMounts(ownMounts)) {
        if (mount.device != holding->device || !isUnder(within, mount.root))
            continue;
        const QString candidate = rebased(mount.point, within, mount.root);
        if (!candidates.contains(candidate))
            candidates.append(candidate);
        if (candidates.size() == MaxCandidates)
            break;
    }
    return candidates;
}

bool ExecutablePaths::isExecutable(const QString &path, quint32 pid, quint64 inode, quint32 device) const
{
    struct stat file = {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_ino != inode)
        return false;
    if (kernelDevice(file.st_dev) == device)
        return true;
    // Some file systems show stat another device number than the kernel's
    // own: the process's executable, if it still runs it, tells which.
    struct stat running = {};
    const QByteArray exe = QFile::encodeName(m_procRoot + QStringLiteral("/%1/exe").arg(pid));
    return ::stat(exe.constData(), &running) == 0 && running.st_ino == inode && running.st_dev == file.st_dev
        && sameDevice(QFile::encodeName(path), file.st_dev, device);
}

bool ExecutablePaths::sameDevice(const QByteArray &path, dev_t statDevice, quint32 device)
{
    if (kernelDevice(statDevice) == device)
        return true;
    // Only file systems that give stat a device of their own (a btrfs
    // subvolume's, an overlay's layers'): elsewhere, as on tmpfs, which
    // hands inode numbers out in order, the same inode on another device is
    // another file.
    constexpr __fsword_t Btrfs = 0x9123683e;
    constexpr __fsword_t Overlay = 0x794c7630;
    struct statfs system = {};
    return ::statfs(path.constData(), &system) == 0 && (system.f_type == Btrfs || system.f_type == Overlay);
}

QString ExecutablePaths::verified(quint32 pid, quint64 inode, quint32 device, const QString &claimed,
                                  quint32 mountNamespace) const
{
    // Init's mounts are the system's: a path the kernel walked there is the
    // file's own, even when the file was replaced or removed since.
    if (mountNamespace != 0 && mountNamespace == m_initNamespace)
        return claimed;
    if (claimed.startsWith(u'/') && isExecutable(claimed, pid, inode, device))
        return claimed;
    const QByteArray theirs = readAll(m_procRoot + QStringLiteral("/%1/mountinfo").arg(pid));
    if (!theirs.isEmpty()) {
        for (const QString &candidate :
             hostCandidates(claimed, theirs, readAll(m_procRoot + QStringLiteral("/self/mountinfo")))) {
            if (isExecutable(candidate, pid, inode, device))
                return candidate;
        }
    }
    return unverified(claimed);
}
