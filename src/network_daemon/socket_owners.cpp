// SPDX-License-Identifier: MIT
#include "network_daemon/socket_owners.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace {

// The text before the inode in a /proc fd link that points at a socket; socketInode reads the
// decimal digits between it and the closing bracket.
constexpr char SocketPrefix[] = "socket:[";
constexpr qsizetype SocketPrefixLength = sizeof SocketPrefix - 1;

// Accepts only a non-empty run of decimal digits that fits in 32 bits and is not zero, so entries
// such as "self" under the proc root are skipped; "4294967296" fails at the range check.
bool parsePid(const char *name, quint32 &pid)
{
    if (!*name)
        return false;
    quint64 value = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + quint64(*c - '0');
        if (value > 0xffffffffu)
            return false;
    }
    pid = quint32(value);
    return pid != 0;
}

} // namespace

// At least one digit is needed, so "socket:[]" (length 9) gives 0; 0 also stands for any other
// link text or an inode past 64 bits, so it never names a found socket.
quint64 socketInode(const char *link, qsizetype length)
{
    if (length <= SocketPrefixLength + 1 || std::memcmp(link, SocketPrefix, SocketPrefixLength) != 0
        || link[length - 1] != ']')
        return 0;
    quint64 inode = 0;
    for (qsizetype i = SocketPrefixLength; i < length - 1; ++i) {
        if (link[i] < '0' || link[i] > '9')
            return 0;
        const quint64 digit = quint64(link[i] - '0');
        // Checked before the multiply: with inode 1844674407370955161, the digit 6 would wrap, so
        // the link is refused.
        if (inode > (~quint64(0) - digit) / 10)
            return 0;
        inode = inode * 10 + digit;
    }
    return inode;
}

QHash<quint64, quint32> findSocketOwners(const QString &procRoot, const QSet<quint64> &inodes)
{
    QHash<quint64, quint32> owners;
    if (inodes.isEmpty())
        return owners;
    DIR *proc = ::opendir(QFile::encodeName(procRoot).constData());
    if (!proc)
        return owners;
    while (const dirent *process = ::readdir(proc)) {
        quint32 pid = 0;
        if (!parsePid(process->d_name, pid))
            continue;
        const QByteArray fdPath = QByteArray(process->d_name) + "/fd";
        // Opened relative to the proc directory's descriptor. A process that has exited by now, or
        // whose fds can't be read, fails here and is skipped.
        const int fdDirectory = ::openat(::dirfd(proc), fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirectory < 0)
            continue;
        DIR *fds = ::fdopendir(fdDirectory);
        if (!fds) {
            ::close(fdDirectory);
            continue;
        }
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            // Enough for "socket:[", a 20-digit inode and the bracket. readlinkat adds no
            // terminator and cuts longer links short, which then fail the bracket check.
            char link[64];
            const ssize_t length = ::readlinkat(fdDirectory, fd->d_name, link, sizeof link);
            if (length <= 0)
                continue;
            const quint64 inode = socketInode(link, length);
            // When several processes share one socket, the first pid in readdir order is kept.
            if (inode != 0 && inodes.contains(inode) && !owners.contains(inode))
                owners.insert(inode, pid);
        }
        ::closedir(fds);
        // Stops once every asked inode has an owner; inodes never found are simply absent from the
        // result.
        if (owners.size() == inodes.size())
            break;
    }
    ::closedir(proc);
    return owners;
}
