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

// What a search for owners read: descriptors in all, and the most of any
// one user's processes.
struct OwnerSearchCost
{
    qsizetype descriptors = 0;
    qsizetype mostOfOneUser = 0;
};

// Finds the processes holding the given socket inodes (each with its
// socket's uid) among the processes of that uid alone, reading at most
// descriptorsPerUser descriptors of each uid's processes: what one user's
// processes hold costs only the search for that user's sockets, and a bounded
// amount.
QHash<quint64, quint32> findSocketOwnersByUser(const QString &procRoot, const QHash<quint64, quint32> &uidOfInode,
                                               qsizetype descriptorsPerUser, OwnerSearchCost *cost = nullptr);

// The inode of a "socket:[123]" link text, or 0.
quint64 socketInode(const char *link, qsizetype length);
