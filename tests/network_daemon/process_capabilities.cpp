// SPDX-License-Identifier: MIT
#include "process_capabilities.h"

#include <cerrno>
#include <cstring>

#include <linux/bpf.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

// Reads the status file of each thread under the process's task folder and skips any it cannot
// open, such as a thread that has just ended. Fields that are absent keep their defaults: zero for
// capabilities and -1 for the two flags.
QList<ThreadRights> threadRights(pid_t pid)
{
    QList<ThreadRights> all;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadRights rights;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Splits at the first colon only. Capability sets are parsed as hex, and a value that
            // does not parse becomes 0.
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "CapEff")
                rights.effective = value.toULongLong(nullptr, 16);
            else if (key == "CapPrm")
                rights.permitted = value.toULongLong(nullptr, 16);
            else if (key == "CapInh")
                rights.inheritable = value.toULongLong(nullptr, 16);
            else if (key == "CapBnd")
                rights.bounding = value.toULongLong(nullptr, 16);
            else if (key == "CapAmb")
                rights.ambient = value.toULongLong(nullptr, 16);
            else if (key == "NoNewPrivs")
                rights.noNewPrivileges = value.toInt();
            else if (key == "Seccomp")
                rights.seccomp = value.toInt();
        }
        all.append(rights);
    }
    return all;
}

// Creates a one-entry array map while this process still holds its rights. A forked child drops
// CAP_BPF and CAP_SYS_ADMIN and then tries a lookup. Exit code 1 means the lookup was refused with
// EPERM, 0 means any other outcome, and 2 means the rights could not be dropped.
bool openMapsAskForCapability()
{
    union bpf_attr create;
    std::memset(&create, 0, sizeof create);
    create.map_type = BPF_MAP_TYPE_ARRAY;
    create.key_size = 4;
    create.value_size = 8;
    create.max_entries = 1;
    const int map = int(::syscall(SYS_bpf, BPF_MAP_CREATE, &create, sizeof create));
    // If this process cannot create the map at all, there is nothing to test.
    if (map < 0)
        return false;
    // The child inherits the open map descriptor, so its lookup uses a map opened with full
    // rights.
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        ::syscall(SYS_capget, &header, data);
        // The capability number divided by 32 picks the word, and the remainder picks the bit:
        // CAP_BPF, 39, is bit 7 of word 1, and CAP_SYS_ADMIN, 21, is bit 21 of word 0.
        data[CAP_BPF / 32].effective &= ~(1u << (CAP_BPF % 32));
        data[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
        // Only the effective set is cleared; the permitted bits remain.
        if (::syscall(SYS_capset, &header, data) != 0)
            ::_exit(2);
        quint32 key = 0;
        quint64 value = 0;
        union bpf_attr lookup;
        std::memset(&lookup, 0, sizeof lookup);
        lookup.map_fd = quint32(map);
        lookup.key = quint64(reinterpret_cast<quintptr>(&key));
        lookup.value = quint64(reinterpret_cast<quintptr>(&value));
        const long result = ::syscall(SYS_bpf, BPF_MAP_LOOKUP_ELEM, &lookup, sizeof lookup);
        ::_exit(result != 0 && errno == EPERM ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(map);
    // Only a normal exit with code 1 counts as the kernel asking for the capability.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}
