// SPDX-License-Identifier: MIT
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <QFile>

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat status = {};
    // encodeName gives the path in the file system's encoding; stat follows symlinks, so a link
    // yields its target's identity.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}
