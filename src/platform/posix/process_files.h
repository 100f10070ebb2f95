// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Readers of a /proc tree. The root is a parameter so tests can point them at
// a fixture tree; every byte read there is treated as untrusted.

// A positive process id written in decimal, nothing else.
std::optional<pid_t> parsePid(const QByteArray &text);

// The numeric entries of procRoot: the processes there.
QList<pid_t> processIds(const QString &procRoot);

// Where each open file descriptor of pid leads (readlink of fd/N); empty
// when the process is gone or not ours to look into.
QStringList openFileTargets(const QString &procRoot, pid_t pid);

// The inodes of the sockets pid holds open ("socket:[N]" descriptors).
QSet<quint64> socketInodes(const QString &procRoot, pid_t pid);

// The absolute path of pid's executable; empty when unknown.
QString executablePath(const QString &procRoot, pid_t pid);
