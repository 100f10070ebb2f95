// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "network_daemon/counting/executable_paths.h"
#include "network_daemon/counting/program_table.h"

class KernelPrograms;
struct kivimo_executable;
struct kivimo_process_event;
struct kivimo_program_event;

// The executables whose paths the daemon knows, by identity (inode,
// device): announced by the kernel with their path, once each, or read from
// /proc where the kernel could not spell it.
class KnownPrograms
{
public:
    KnownPrograms(const KernelPrograms &kernel, QString procRoot);

    // A program the kernel announced as it opened its first socket.
    void announced(const kivimo_program_event &event);
    // A process of an executable the kernel announced before by identity.
    void announced(const kivimo_process_event &event);
    // Names executable by path, or, when the kernel could not spell it, by
    // the executable of tgid if that is still the same file; mountNamespace
    // is the one the kernel walked path in (0: unknown, or read here).
    void note(quint32 tgid, const kivimo_executable &executable, QString path, quint32 mountNamespace = 0);
    // The entry of an executable, if its path is known; finding it marks it
    // used.
    const ProgramTable::Entry *find(const kivimo_executable &executable);
    // The version of /proc/<pid>/exe as it is now, named; 0 when unreadable.
    quint32 currentVersion(quint32 pid, kivimo_executable *identity = nullptr);
    // The kernel sends again the paths of executables forgotten here.
    void unmarkForgotten();

    const ProgramTable &table() const { return m_programs; }
    ProgramTable &table() { return m_programs; }
    // Executable paths read from /proc, the kernel having sent none.
    quint64 pathsRead() const { return m_pathsRead; }

private:
    // Tells the kernel that the daemon knows executable's path, which the
    // kernel could not spell: the next processes of it are announced by
    // identity alone, with no path for the daemon to read from /proc.
    void markPathKnown(const kivimo_executable &executable);

    const KernelPrograms &m_kernel;
    const QString m_procRoot;
    const ExecutablePaths m_paths;
    // Paths by executable (inode, device), as the kernel sends each once.
    ProgramTable m_programs;
    quint64 m_pathsRead = 0;
};
