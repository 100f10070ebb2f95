// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where an executable is, in the daemon's own view of the files. The path the
// kernel gives for a process's executable is a path in the process's mount
// namespace, which an unprivileged program arranges as it likes (its own
// file bind-mounted over /usr/bin/apt in a user and mount namespace of its
// own). Such a path is filed only once the file at a path in the daemon's
// view is shown to be that executable (its inode and device); a program
// whose file cannot be shown so is filed under a path that says so.
class ExecutablePaths
{
public:
    // The folder unverified programs are filed under, by their file name
    // alone: no such folder exists, and nothing under it names another
    // program (a Flatpak app's id, a desktop entry).
    static const QString UnverifiedFolder;

    explicit ExecutablePaths(QString procRoot = QStringLiteral("/proc"));

    // The path to file the executable (inode, device) under, which process
    // pid ran and whose path was given as claimed in the mount namespace
    // mountNamespace (its inode number; 0 when unknown, or when the path was
    // read through /proc). The claim as it is when the namespace is init's,
    // whose mounts only administrators change, or when the file at that
    // path in the daemon's view is the executable; else the path through the
    // process's mounts where that is the executable (a Flatpak app's deployed
    // path); else an unverified path.
    QString verified(quint32 pid, quint64 inode, quint32 device, const QString &claimed, quint32 mountNamespace) const;

    // The unverified path of a program claiming path.
    static QString unverified(const QString &claimed);

    // Where claimed, a path in a process's mount namespace, may be in the
    // daemon's own: through the process's mount that holds it (its
    // /proc/<pid>/mountinfo) to the mounts of the same file system in the
    // daemon's (its own mountinfo). Only candidates: each is checked.
    static QStringList hostCandidates(const QString &claimed, const QByteArray &processMounts,
                                      const QByteArray &ownMounts);

    // Whether a file stat shows on statDevice, at path, is on the kernel's
    // device: the same number, or a file system whose stat numbers its
    // devices its own way.
    static bool sameDevice(const QByteArray &path, dev_t statDevice, quint32 device);

private:
    // Whether the file at path is the executable that pid ran.
    bool isExecutable(const QString &path, quint32 pid, quint64 inode, quint32 device) const;

    const QString m_procRoot;
    // The mount namespace of init: 0 when unreadable.
    quint32 m_initNamespace = 0;
};
