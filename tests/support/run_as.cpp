// SPDX-License-Identifier: MIT
#include "support/run_as.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/anchored_program.h"

namespace {

QString setpriv()
{
    return QStandardPaths::findExecutable(QStringLiteral("setpriv"));
}

} // namespace

bool canRunAsOtherAccounts()
{
    // Both are needed: switching to another uid through setpriv requires an effective uid of 0.
    return ::geteuid() == 0 && !setpriv().isEmpty();
}

bool openToAnyone(const QString &folder)
{
    // Owner rwx, group and others r-x, which is mode 0755.
    return QFile::setPermissions(folder,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QString anchoredProgramForAnyone(const QString &program)
{
    // Returns empty when the copy cannot be made or its folder cannot be opened to every account.
    const QString copy = anchoredProgram(program);
    // Root-owned and writable by root alone, the folder still anchors the copy.
    if (copy.isEmpty() || !openToAnyone(QFileInfo(copy).path()))
        return {};
    return copy;
}

QStringList commandAs(const TestAccount &account, const QString &program, const QStringList &arguments)
{
    QStringList groups;
    for (const gid_t group : account.groups)
        groups.append(QString::number(group));
    // For uid 1000, gid 1000 and groups {27, 100}, the result is setpriv --reuid=1000 --regid=1000
    // --groups=27,100 -- program args. With no groups it uses --clear-groups instead.
    QStringList command{QStringLiteral("--reuid=%1").arg(account.uid), QStringLiteral("--regid=%1").arg(account.gid),
                        groups.isEmpty() ? QStringLiteral("--clear-groups")
                                         : QStringLiteral("--groups=%1").arg(groups.join(u','))};
    command << QStringLiteral("--") << program << arguments;
    // The setpriv path goes first, so the list is a whole command line.
    command.prepend(setpriv());
    return command;
}

ProgramResult runToEndAs(const TestAccount &account, const QString &program, const QStringList &arguments)
{
    QStringList command = commandAs(account, program, arguments);
    // Splits the line back into program and arguments for runToEnd.
    const QString first = command.takeFirst();
    return runToEnd(first, command);
}
