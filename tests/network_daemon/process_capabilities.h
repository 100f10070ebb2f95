// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QList>
#include <QtGlobal>

// What /proc/<pid>/task/<tid>/status says of one thread's rights.
struct ThreadRights
{
    quint64 effective = 0;
    quint64 permitted = 0;
    quint64 inheritable = 0;
    quint64 bounding = 0;
    quint64 ambient = 0;
    int noNewPrivileges = -1;
    int seccomp = -1;
};

// Every thread of pid, as the kernel reports it now.
QList<ThreadRights> threadRights(pid_t pid);

// Whether this kernel refuses a lookup in an already open map to a process
// without CAP_BPF (and CAP_SYS_ADMIN): tried for real in a child process.
bool openMapsAskForCapability();
