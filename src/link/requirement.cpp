// SPDX-License-Identifier: MIT
#include "link/requirement.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool anchoredPath(const QByteArray &path, const struct stat &executable)
{
    struct stat named;
    if (!path.startsWith('/') || ::stat(path.constData(), &named) != 0 || named.st_dev != executable.st_dev
        || named.st_ino != executable.st_ino || !isAnchored(executable, false))
        return false;
    QByteArray directory = path;
    while (directory.size() > 1) {
        directory.truncate(qMax<qsizetype>(1, directory.lastIndexOf('/')));
        struct stat status;
        if (::stat(directory.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || !isAnchored(status, true))
            return false;
    }
    return true;
}

} // namespace

QString requirementText(const QString &identifier, const QString &team)
{
    return Prefix + identifier + Middle + team + Suffix;
}

std::optional<Requirement> parseRequirement(const QString &text)
{
    if (!text.startsWith(Prefix) || !text.endsWith(Suffix) || text.size() < Prefix.size() + Middle.size() + Suffix.size())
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

    const QByteArray exeLink = "/proc/" + QByteArray::number(pid) + "/exe";
    // The open descriptor is the very file the process runs, even if its
    // path is replaced meanwhile; the path only serves the anchor check.
    const int fd = ::open(exeLink.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::optional<Identity> identity = readIdentityNote(fd);
    struct stat executable;
    const bool statted = ::fstat(fd, &executable) == 0;
    ::close(fd);
    if (!identity || !statted || identity->identifier != required->identifier || identity->team != required->team)
        return false;

    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink(exeLink.constData(), path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size())
        return false;
    path.truncate(length);
    if (path.endsWith(DeletedSuffix))
        return false;
    return anchoredPath(path, executable);
}

std::optional<pid_t> peerProcess(int socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0)
        return std::nullopt;
    return credentials.pid;
}
