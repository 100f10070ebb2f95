// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// What a process holds, in MiB, from /proc/<pid>/smaps_rollup: all its
// resident pages, those no other process shares, and those backed by no
// file (its heaps and stacks: what the system cannot simply drop and read
// again, unlike the pages of libraries and data files).
struct Memory
{
    double rssMib = 0;
    double privateMib = 0;
    double anonymousMib = 0;
};

inline Memory memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory memory;
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mib = fields[1].toDouble() / 1024.0;
        if (fields[0] == "Rss:")
            memory.rssMib = mib;
        else if (fields[0] == "Private_Clean:" || fields[0] == "Private_Dirty:")
            memory.privateMib += mib;
        else if (fields[0] == "Anonymous:")
            memory.anonymousMib = mib;
    }
    return memory;
}
