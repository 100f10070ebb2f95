// SPDX-License-Identifier: MIT
#include "network_daemon/counting/socket_owners.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

// Text a /proc descriptor link shows for a socket, before its inode number.
constexpr char SocketPrefix[] = "socket:[";
constexpr qsizetype SocketPrefixLength = sizeof SocketPrefix - 1;

// Accepts only a nonempty, all-digit, nonzero name within 32 bits, so "self", "." and other
// non-process /proc entries are skipped; e.g. "4294967296" fails on overflow.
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

quint64 socketInode(const char *link, qsizetype length)
{
    // Needs at least one digit between "socket:[" and "]": "socket:[]" has length 9, the prefix
    // plus one, and gives 0.
    if (length <= SocketPrefixLength + 1 || std::memcmp(link, SocketPrefix, SocketPrefixLength) != 0
        || link[length - 1] != ']')
        return 0;
    quint64 inode = 0;
    for (qsizetype i = SocketPrefixLength; i < length - 1; ++i) {
        if (link[i] < '0' || link[i] > '9')
            return 0;
        const quint64 digit = quint64(link[i] - '0');
        // Stops before the value passes 64 bits; a non-digit or an overflow gives 0, which callers
        // treat as no socket.
        if (inode > (~quint64(0) - digit) / 10)
            return 0;
        inode = inode * 10 + digit;
    }
    return inode;
}

namespace {

// Reads the socket links of one process's descriptors, at most budget of
// them (all with a negative budget); gives how many it read. found(inode)
// is called for each socket link.
template<typename Found>
qsizetype readSocketLinks(DIR *proc, const char *pid, qsizetype budget, Found found)
{
    const QByteArray fdPath = QByteArray(pid) + "/fd";
    // Opened relative to the /proc directory's descriptor; a process gone by now fails here and
    // counts as 0 read.
    const int fdDirectory = ::openat(::dirfd(proc), fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirectory < 0)
        return 0;
    DIR *fds = ::fdopendir(fdDirectory);
    // fdopendir takes over the descriptor only on success, so it is closed here when that fails.
    if (!fds) {
        ::close(fdDirectory);
        return 0;
    }
    qsizetype read = 0;
    while (const dirent *fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.')
            continue;
        // The budget counts descriptors read, sockets or not; it is checked after the dot entries
        // are skipped, so "." and ".." cost nothing.
        if (budget >= 0 && read >= budget)
            break;
        ++read;
        char link[64];
        // readlinkat does not terminate the text, so length bounds it; a longer target is cut to
        // 64 bytes, more than "socket:[" with a 20-digit inode and "]" need.
        const ssize_t length = ::readlinkat(fdDirectory, fd->d_name, link, sizeof link);
        if (length <= 0)
            continue;
        if (const quint64 inode = socketInode(link, length))
            found(inode);
    }
    ::closedir(fds);
    return read;
}

// The effective uid a process runs as; none when it is gone. Its /proc
// folder shows it, but root's for a process that may not be dumped, whose
// status then tells.
std::optional<quint32> processUid(DIR *proc, const char *pid)
{
    struct stat folder = {};
    // Failure to stat the pid's folder means the process is gone.
    if (::fstatat(::dirfd(proc), pid, &folder, 0) != 0)
        return std::nullopt;
    // Only a root-owned folder sends the search to the status file, which covers real root
    // processes as well.
    if (folder.st_uid != 0)
        return quint32(folder.st_uid);
    const QByteArray statusPath = QByteArray(pid) + "/status";
    const int status = ::openat(::dirfd(proc), statusPath.constData(), O_RDONLY | O_CLOEXEC);
    if (status < 0)
        return std::nullopt;
    char text[4096];
    const ssize_t length = ::read(status, text, sizeof text - 1);
    ::close(status);
    // When status reads nothing or has no Uid line, the uid given is 0.
    if (length <= 0)
        return 0;
    text[length] = 0;
    const char *line = std::strstr(text, "\nUid:");
    if (!line)
        return 0;
    // Real, then effective.
    char *end = nullptr;
    // This call skips the real uid and leaves end after it, so the next call reads the effective
    // one; e.g. "Uid:\t1000\t0\t0\t0" gives 0.
    std::strtoul(line + 5, &end, 10);
    const unsigned long effective = std::strtoul(end, &end, 10);
    return quint32(effective);
}

} // namespace

QHash<quint64, quint32> findSocketOwners(const QString &procRoot, const QSet<quint64> &inodes)
{
    QHash<quint64, quint32> owners;
    // An empty request reads nothing under /proc.
    if (inodes.isEmpty())
        return owners;
    DIR *proc = ::opendir(QFile::encodeName(procRoot).constData());
    if (!proc)
        return owners;
    while (const dirent *process = ::readdir(proc)) {
        quint32 pid = 0;
        if (!parsePid(process->d_name, pid))
            continue;
        // The first process found holding an inode keeps it, so a socket shared by several
        // processes goes to the one listed first.
        readSocketLinks(proc, process->d_name, -1, [&](quint64 inode) {
            if (inodes.contains(inode) && !owners.contains(inode))
                owners.insert(inode, pid);
        });
        // owners holds only wanted inodes, so equal sizes mean each has an owner.
        if (owners.size() == inodes.size())
            break;
    }
    ::closedir(proc);
    return owners;
}

QHash<quint64, quint32> findSocketOwnersByUser(const QString &procRoot, const QHash<quint64, quint32> &uidOfInode,
                                               qsizetype descriptorsPerUser, OwnerSearchCost *cost)
{
    QHash<quint64, quint32> owners;
    if (uidOfInode.isEmpty())
        return owners;
    struct User
    {
        qsizetype wanted = 0;
        qsizetype found = 0;
        qsizetype spent = 0;
    };
    // Per uid: how many inodes it wants, how many have been found, and how many descriptors its
    // processes have used up.
    QHash<quint32, User> users;
    for (const quint32 uid : uidOfInode)
        ++users[uid].wanted;
    // The uids still searched; a uid leaves once all its inodes are found or its budget is spent,
    // and the scan ends when none remain.
    qsizetype searching = users.size();
    DIR *proc = ::opendir(QFile::encodeName(procRoot).constData());
    if (!proc)
        return owners;
    while (searching > 0) {
        const dirent *process = ::readdir(proc);
        if (!process)
            break;
        quint32 pid = 0;
        if (!parsePid(process->d_name, pid))
            continue;
        const std::optional<quint32> uid = processUid(proc, process->d_name);
        // Processes whose uid is unknown, not wanted, satisfied or out of budget are passed over
        // without reading their descriptors.
        const auto user = uid ? users.find(*uid) : users.end();
        if (user == users.end() || user->found == user->wanted || user->spent >= descriptorsPerUser)
            continue;
        // Only the rest of the budget is passed, so one uid's processes together read at most
        // descriptorsPerUser descriptors; e.g. with 100 and 70 spent the next process may read 30.
        user->spent += readSocketLinks(proc, process->d_name, descriptorsPerUser - user->spent, [&](quint64 inode) {
            const auto wanted = uidOfInode.constFind(inode);
            // An inode counts only for a process of the uid its socket was given, so another
            // user's process cannot claim it.
            if (wanted != uidOfInode.constEnd() && *wanted == *uid && !owners.contains(inode)) {
                owners.insert(inode, pid);
                ++user->found;
            }
        });
        // A uid reaches this decrement once, because the check above skips its processes
        // afterwards.
        if (user->found == user->wanted || user->spent >= descriptorsPerUser)
            --searching;
    }
    ::closedir(proc);
    // The cost is added to what the caller's struct already holds, with uids that read nothing
    // counting as 0.
    if (cost) {
        for (const User &user : std::as_const(users)) {
            cost->descriptors += user.spent;
            cost->mostOfOneUser = qMax(cost->mostOfOneUser, user.spent);
        }
    }
    return owners;
}
