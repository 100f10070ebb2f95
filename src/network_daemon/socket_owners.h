// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

// Finds which processes hold the given socket inodes open, by reading the
// "socket:[inode]" links under <procRoot>/<pid>/fd. Stops once every inode is
// found. Processes that vanish or cannot be read are skipped.
QHash<quint64, quint32> findSocketOwners(const QString &procRoot, const QSet<quint64> &inodes);

// The inode of a "socket:[123]" link text, or 0.
quint64 socketInode(const char *link, qsizetype length);
