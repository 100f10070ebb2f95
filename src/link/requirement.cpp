// SPDX-License-Identifier: MIT
#include "link/requirement.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QByteArray>
#include <QFile>

#include "link/identity_note.h"

namespace {

const QString Prefix = QStringLiteral("anchor apple generic and identifier \"");
const QString Middle = QStringLiteral("\" and certificate leaf[subject.OU] = \"");
const QString Suffix = QStringLiteral("\"");

constexpr char DeletedSuffix[] = " (deleted)";

// Root owns it, and only root can write it, or it is a root-owned sticky
// directory such as /tmp, where nobody else can replace what lies in it.
bool isAnchored(const struct stat &status, bool directory)
{
    if (status.st_uid != 0)
        return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return directory && (status.st_mode & S_ISVTX);
}

// Every folder above the absolute path is anchored.
bool anchoredFoldersAbove(const QByteArray &path)
{
    QByteArray directory = path;
    while (directory.size() > 1) {
        directory.truncate(qMax<qsizetype>(1, directory.lastIndexOf('/')));
        struct stat status;
        if (::stat(directory.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || !isAnchored(status, true))
            return false;
    }
    return true;
}

bool anchoredPath(const QByteArray &path, const struct stat &executable)
{
    struct stat named;
    if (!path.startsWith('/') || ::stat(path.constData(), &named) != 0 || named.st_dev != executable.st_dev
        || named.st_ino != executable.st_ino || !isAnchored(executable, false))
        return false;
    return anchoredFoldersAbove(path);
}

// The path with every link and dot resolved, or nothing when it does not exist.
std::optional<QByteArray> realPath(const QString &path)
{
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray real(resolved);
    ::free(resolved);
    return real;
}

// Only root can have made the socket there: root owns it, and its folder is
// root's and writable by nobody else. A sticky folder is not enough here, as
// anyone could take the name in it before the daemon does.
bool rootsSocket(const QString &socketPath)
{
    const std::optional<QByteArray> path = realPath(socketPath);
    if (!path)
        return false;
    struct stat socket;
    if (::lstat(path->constData(), &socket) != 0 || !S_ISSOCK(socket.st_mode) || socket.st_uid != 0)
        return false;
    const QByteArray folder = path->left(qMax<qsizetype>(1, path->lastIndexOf('/')));
    struct stat status;
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    return anchoredFoldersAbove(folder);
}

// The installed program is anchored and names the required identifier and team.
bool installedProgramMeets(const Requirement &required, const QString &program)
{
    const std::optional<QByteArray> path = realPath(program);
    if (!path)
        return false;
    const int fd = ::open(path->constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat file;
    const bool statted = ::fstat(fd, &file) == 0;
    // The cheap checks first: the note is read only from a file root put there.
    const bool anchored = statted && S_ISREG(file.st_mode) && anchoredPath(*path, file);
    const std::optional<Identity> identity = anchored ? readIdentityNote(fd) : std::nullopt;
    ::close(fd);
    return identity && identity->identifier == required.identifier && identity->team == required.team;
}

// The executable that process pid runs, opened, when it is anchored; -1
// otherwise. The open descriptor is the very file the process runs, even if
// its path is replaced meanwhile; the path only serves the anchor check.
int openAnchoredExecutable(pid_t pid)
{
    const QByteArray exeLink = "/proc/" + QByteArray::number(pid) + "/exe";
    const int fd = ::open(exeLink.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat executable;
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink(exeLink.constData(), path.data(), size_t(path.size()));
    bool anchored = false;
    if (::fstat(fd, &executable) == 0 && S_ISREG(executable.st_mode) && length > 0 && length < path.size()) {
        path.truncate(length);
        anchored = !path.endsWith(DeletedSuffix) && anchoredPath(path, executable);
    }
    if (!anchored) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString requirementText(const QString &identifier, const QString &team)
{
    return Prefix + identifier + Middle + team + Suffix;
}

std::optional<Requirement> parseRequirement(const QString &text)
{
    if (!text.startsWith(Prefix) || !text.endsWith(Suffix)
        || text.size() < Prefix.size() + Middle.size() + Suffix.size())
        return std::nullopt;
    const QString inner = text.mid(Prefix.size(), text.size() - Prefix.size() - Suffix.size());
    const qsizetype middle = inner.indexOf(Middle);
    if (middle < 0)
        return std::nullopt;
    Requirement requirement{inner.left(middle), inner.mid(middle + Middle.size())};
    if (requirement.identifier.contains(u'"') || requirement.team.contains(u'"'))
        return std::nullopt;
    return requirement;
}

bool meetsRequirement(const QString &requirement, pid_t pid)
{
    const std::optional<Requirement> required = parseRequirement(requirement);
    if (!required || required->team.isEmpty() || pid <= 0)
        return false;

    // The cheap checks first: only a file root put there, where nobody else
    // could have, is read at all.
    const int fd = openAnchoredExecutable(pid);
    if (fd < 0)
        return false;
    const std::optional<Identity> identity = readIdentityNote(fd);
    ::close(fd);
    return identity && identity->identifier == required->identifier && identity->team == required->team;
}

bool runsAnchoredProgram(pid_t pid)
{
    if (pid <= 0)
        return false;
    const int fd = openAnchoredExecutable(pid);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool listenerMeetsRequirement(const QString &requirement, int socketDescriptor, const QString &socketPath,
                              const QString &program)
{
    const std::optional<Requirement> required = parseRequirement(requirement);
    if (!required || required->team.isEmpty())
        return false;
    // For the connecting side these are the listener's, taken when it began
    // to listen: only root, or what root handed its socket to, says uid 0.
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != 0)
        return false;
    return rootsSocket(socketPath) && installedProgramMeets(*required, program);
}
