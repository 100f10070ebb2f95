// SPDX-License-Identifier: MIT
#include "shell/updates/download_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The longest name cleanName accepts; longer names get the fallback.
constexpr qsizetype MaxNameChars = 128;
// create() tries numbers 1 up to this; keep() tries this many more beyond the number create()
// chose.
constexpr int MaxNumber = 1000;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool ordinaryCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
        || c == QLatin1Char('-') || c == QLatin1Char('+');
}

// Any failure other than ENOENT also counts as taken, so a name that cannot be checked is skipped
// rather than used.
bool taken(int folderFd, const QByteArray &name)
{
    struct stat status;
    // A dangling link takes its name as much as a file does.
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

} // namespace

// discard() runs before the folder is closed because it unlinks the .part through the folder
// descriptor.
DownloadFile::~DownloadFile()
{
    discard();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

// Refusing a leading dot rules out hidden names as well as "." and ".."; a slash never passes the
// character check.
QString DownloadFile::cleanName(const QString &name, const QString &fallback)
{
    if (name.isEmpty() || name.size() > MaxNameChars || name.startsWith(QLatin1Char('.')))
        return fallback;
    for (const QChar c : name) {
        if (!ordinaryCharacter(c))
            return fallback;
    }
    return name;
}

// Number 1 has no brackets. Stem "app" and suffix ".tar.gz" give "app (3).tar.gz" for number 3.
QString DownloadFile::nameNumbered(int number) const
{
    return number == 1 ? m_stem + m_suffix : QStringLiteral("%1 (%2)%3").arg(m_stem).arg(number).arg(m_suffix);
}

QString DownloadFile::path() const
{
    return QDir(m_folder).filePath(nameNumbered(m_number));
}

QString DownloadFile::partPath() const
{
    return QDir(m_folder).filePath(QFile::decodeName(m_partName));
}

// Each call starts over by discarding any earlier .part and closing its folder. The folder gets
// mode 0700 only when it is made here, and O_NOFOLLOW refuses a folder path whose last part is a
// link.
bool DownloadFile::create(const QString &folder, const QString &name, QString *error)
{
    discard();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folder = QDir::cleanPath(folder);
    const QByteArray folderName = QFile::encodeName(m_folder);
    if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make the folder %1: %2").arg(m_folder, systemError());
        return false;
    }
    m_folderFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0) {
        *error = QStringLiteral("cannot open the folder %1: %2").arg(m_folder, systemError());
        return false;
    }
    // The number goes before the extension, a compressed tar's two included.
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "x.tar.gz" the last dot stands before "gz". Since "x.tar" ends in ".tar", dot moves back
    // four, splitting "x" from ".tar.gz". A dot at 0 gives no suffix.
    if (dot > 0 && QStringView(name).left(dot).endsWith(QLatin1String(".tar")))
        dot -= 4;
    m_stem = dot > 0 ? name.left(dot) : name;
    m_suffix = dot > 0 ? name.mid(dot) : QString();
    // A number is skipped when the final name exists or its .part does. O_EXCL fails on any
    // existing entry, a link included, so the .part is always a new file.
    for (m_number = 1; m_number <= MaxNumber; ++m_number) {
        const QByteArray target = QFile::encodeName(nameNumbered(m_number));
        m_partName = target + ".part";
        if (taken(m_folderFd, target))
            continue;
        m_fd = ::openat(m_folderFd, m_partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno == EEXIST)
            continue;
        struct stat status;
        if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
            *error = QStringLiteral("cannot write %1: %2").arg(partPath(), systemError());
            close();
            return false;
        }
        // Device and inode identify this very file, so discard() can tell it apart from anything
        // given its name later.
        m_device = status.st_dev;
        m_inode = status.st_ino;
        return true;
    }
    *error = QStringLiteral("no free name for %1 in %2").arg(name, m_folder);
    return false;
}

// Loops because write() may take only part of the bytes. EINTR retries, while a zero or failed
// write returns false, as does having no open file.
bool DownloadFile::write(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return m_fd >= 0;
}

// fsync comes before the rename so the final name never points at bytes not yet on disk. The loop
// starts at create()'s number and moves on each time renameat2 finds the name taken.
bool DownloadFile::keep(QString *error)
{
    if (m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0) {
        *error = QStringLiteral("cannot save %1: %2").arg(partPath(), systemError());
        return false;
    }
    for (const int first = m_number; m_number <= first + MaxNumber; ++m_number) {
        const QByteArray target = QFile::encodeName(nameNumbered(m_number));
        // Never onto a name that someone made meanwhile, not even a link.
        if (::renameat2(m_folderFd, m_partName.constData(), m_folderFd, target.constData(), RENAME_NOREPLACE) == 0) {
            // Closing here makes a later discard() do nothing, so the kept file stays.
            close();
            return true;
        }
        if (errno != EEXIST) {
            *error = QStringLiteral("cannot save %1: %2").arg(path(), systemError());
            return false;
        }
    }
    *error = QStringLiteral("no free name for %1").arg(path());
    return false;
}

// With no open file there is nothing this object made, so nothing is touched.
void DownloadFile::discard()
{
    if (m_fd < 0)
        return;
    struct stat status;
    // Only the very file written here goes, not whatever took its name since.
    if (::fstatat(m_folderFd, m_partName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == m_device
        && status.st_ino == m_inode)
        ::unlinkat(m_folderFd, m_partName.constData(), 0);
    close();
}

void DownloadFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
