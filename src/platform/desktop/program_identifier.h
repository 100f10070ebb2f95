// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

// The identifier under which a program is recorded: its desktop-file id when
// it can be known (a Flatpak app's id, or the desktop entry whose Exec or
// TryExec names its executable), else its executable's absolute path. The
// sensor log names running programs with it and the app names the programs
// of network use with it, so one program is one app everywhere.
class ProgramIdentifier
{
public:
    // The desktop entries are read again at most this often, so apps
    // installed while we run are found.
    static constexpr qint64 IndexMaxAgeMs = 60'000;

    ProgramIdentifier(QString procRoot, QStringList dataDirs);

    // Empty when the process is gone or cannot be looked into.
    QString identify(pid_t pid);
    // The app whose program is the executable at path: the Flatpak app whose
    // deployed files hold it, else the desktop entry that launches it; none
    // when neither names it.
    std::optional<QString> applicationForExecutable(const QString &path);

    // Whether id has the form of an app id (a desktop-file id such as a
    // Flatpak app's).
    static bool isAppId(const QString &id);
    // The Flatpak app id in a .flatpak-info file's text; empty when none.
    static QString flatpakAppId(const QByteArray &flatpakInfo);
    // The program an Exec line starts, without `env` and its assignments.
    static QString execProgram(const QString &exec);
    // The app id in a path inside a Flatpak installation's deployed app
    // (<installation>/app/<id>/<arch>/<branch>/<commit>/files/...); empty when none.
    static QString flatpakAppIdOfPath(const QString &path);

private:
    void buildIndex();

    QString m_procRoot;
    QStringList m_dataDirs;
    QHash<QString, QString> m_idByExecutable;
    QElapsedTimer m_indexAge;
};
