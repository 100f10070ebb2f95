// SPDX-License-Identifier: MIT
#include "support/daemon_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString DaemonPath = QStringLiteral("lib/kivimo/kivimo-network");
const QString InfoPlistPath = QStringLiteral("share/kivimo/network/Info.plist");

} // namespace

// QTemporaryDir fills in the X's, and by default it removes the folder and everything copied into
// it when this object goes.
DaemonInstall::DaemonInstall(const QString &daemon, const QString &infoPlist, const QString &templatePath)
    : m_root(templatePath.isEmpty() ? QDir::tempPath() + QStringLiteral("/kivimo-install-XXXXXX") : templatePath)
{
    // The Info.plist is copied only after the daemon copy succeeded, so m_error names the first
    // failure and never a later one.
    if (!m_root.isValid())
        m_error = QStringLiteral("no folder for the install: ") + m_root.errorString();
    else if (copy(daemon, DaemonPath))
        copy(infoPlist, InfoPlistPath);
}

QString DaemonInstall::daemon() const
{
    return m_root.filePath(DaemonPath);
}

QString DaemonInstall::infoPlist() const
{
    return m_root.filePath(InfoPlistPath);
}

QString DaemonInstall::installProgram(const QString &program, const QString &relative)
{
    // With an empty relative, a program at /build/kivimo lands at bin/kivimo under the root.
    const QString target = relative.isEmpty() ? QStringLiteral("bin/") + QFileInfo(program).fileName() : relative;
    // The flags are mode 0755; they are set only when the copy succeeded.
    if (copy(program, target))
        QFile::setPermissions(m_root.filePath(target),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The path is returned even when the copy failed; only ok() and error() show the failure.
    return m_root.filePath(target);
}

bool DaemonInstall::copy(const QString &from, const QString &relative)
{
    const QString to = m_root.filePath(relative);
    QString failed;
    // mkpath makes every missing parent folder. QFile::copy fails rather than overwrite, so
    // copying the same relative path twice is an error.
    if (!QDir().mkpath(QFileInfo(to).path()))
        failed = QStringLiteral("cannot make the folder of ") + to;
    else if (!QFile::copy(from, to))
        failed = QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to;
    // Only the first failure is kept. A success leaves failed empty, and an empty m_error is then
    // set to empty again, which changes nothing.
    if (m_error.isEmpty())
        m_error = failed;
    return failed.isEmpty();
}
