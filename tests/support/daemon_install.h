// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

// The network daemon laid out as installed, in a fresh folder: the program at
// lib/kivimo/kivimo-network and its Info.plist at
// share/kivimo/network/Info.plist, where it and the app's connection look for
// it. Other programs of the install go beside it, as the app in bin/ does.
class DaemonInstall
{
public:
    // Copies daemon (a build signed as the test needs) and infoPlist into
    // place; the folder is made from templatePath as QTemporaryDir makes it,
    // by default kivimo-install-XXXXXX in the temporary directory.
    DaemonInstall(const QString &daemon, const QString &infoPlist, const QString &templatePath = {});

    // Whether every folder and copy was made; what failed first, if not.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString path() const { return m_root.path(); }
    QString filePath(const QString &relative) const { return m_root.filePath(relative); }
    QString daemon() const;
    QString infoPlist() const;

    // Copies program to relative (by default bin/ under its own name),
    // runnable by everyone; the copy's path. A failure shows in ok().
    QString installProgram(const QString &program, const QString &relative = {});

private:
    bool copy(const QString &from, const QString &relative);

    QTemporaryDir m_root;
    QString m_error;
};
