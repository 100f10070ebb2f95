// SPDX-License-Identifier: MIT
#include "platform/posix/database_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/log.h"

// A missing folder is created first, then the lock file is opened and locked without waiting. A
// lock already held elsewhere gives nullptr; any other failure gives a hold with fd -1.
std::unique_ptr<DatabaseLock> DatabaseLock::take(const QString &databasePath)
{
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    const QByteArray path = QFile::encodeName(databasePath + QStringLiteral(".lock"));
    // O_CLOEXEC keeps child processes from inheriting the descriptor, which would keep the lock
    // held after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcApp).noquote() << QStringLiteral("Can't make the database lock %1: %2")
                                          .arg(QString::fromLocal8Bit(path),
                                               QString::fromLocal8Bit(std::strerror(errno)));
        return std::unique_ptr<DatabaseLock>(new DatabaseLock(-1));
    }
    int rc = 0;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking;
        // only EINTR is retried.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        qCWarning(lcApp).noquote() << QStringLiteral("Can't lock the database lock %1: %2")
                                          .arg(QString::fromLocal8Bit(path),
                                               QString::fromLocal8Bit(std::strerror(error)));
        return std::unique_ptr<DatabaseLock>(new DatabaseLock(-1));
    }
    return std::unique_ptr<DatabaseLock>(new DatabaseLock(fd));
}

DatabaseLock::DatabaseLock(int fd)
    : m_fd(fd)
{
}

// Closing the descriptor releases the flock; a hold with fd -1 has nothing to release.
DatabaseLock::~DatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
