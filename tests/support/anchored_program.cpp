// SPDX-License-Identifier: MIT
#include "support/anchored_program.h"

#include <memory>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

QString anchoredProgram(const QString &program)
{
    // These statics keep one folder and one copy per program for the whole test process.
    static std::unique_ptr<QTemporaryDir> directory;
    static QHash<QString, QString> copies;
    if (!directory)
        directory = std::make_unique<QTemporaryDir>();
    const auto known = copies.constFind(program);
    if (known != copies.constEnd())
        return *known;
    // QFile::copy will not overwrite an existing file, so any stale file of that name is removed
    // first.
    const QString copy = directory->filePath(QFileInfo(program).fileName());
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        return {};
    // The mode is 0755: only the owner writes, and anyone may run it.
    QFile::setPermissions(copy,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther);
    copies.insert(program, copy);
    return copy;
}

bool canAnchorPrograms()
{
    // The check is on the effective user ID.
    return ::geteuid() == 0;
}
