// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/known_programs.h"

#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include <QFile>

#include "flows.skel.h"
#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/ebpf/kernel_programs.h"
#include "network_daemon/ebpf/steady_seconds.h"

namespace {

// The kernel's device number of a file, from stat's.
quint32 kernelDevice(dev_t device)
{
    return (quint32(major(device)) << 20) | quint32(minor(device));
}

// The executable a process runs now, as the kernel identifies it; the
// path, when asked, is read after the identity and checked against it.
bool currentExecutable(const QString &procRoot, quint32 pid, kivimo_executable &identity, QString *path)
{
    const QByteArray link = QFile::encodeName(procRoot + QStringLiteral("/%1/exe").arg(pid));
    struct stat before = {};
    if (::stat(link.constData(), &before) != 0)
        return false;
    identity = {};
    identity.inode = before.st_ino;
    identity.device = kernelDevice(before.st_dev);
    if (!path)
        return true;
    *path = QFile::symLinkTarget(QFile::decodeName(link));
    struct stat after = {};
    // An exec between the two reads would pair one file's path with the
    // other's identity.
    return !path->isEmpty() && ::stat(link.constData(), &after) == 0 && after.st_ino == before.st_ino
        && after.st_dev == before.st_dev;
}

// The path in a program record: components leaf first, empty ones at mount
// crossings.
QString joinPath(const kivimo_program_event &event)
{
    QByteArray path;
    for (quint32 i = qMin<quint32>(event.depth, KIVIMO_PATH_DEPTH); i-- > 0;) {
        const char *name = event.names[i];
        const size_t length = ::strnlen(name, KIVIMO_NAME_BYTES);
        if (length == 0)
            continue;
        path += '/';
        path.append(name, qsizetype(length));
    }
    return path.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(path);
}

} // namespace

KnownPrograms::KnownPrograms(const KernelPrograms &kernel, QString procRoot)
    : m_kernel(kernel)
    , m_procRoot(std::move(procRoot))
    , m_paths(m_procRoot)
{
}

void KnownPrograms::announced(const kivimo_program_event &event)
{
    note(event.tgid, event.executable, event.incomplete ? QString() : joinPath(event),
         event.incomplete ? 0 : event.mount_namespace);
}

void KnownPrograms::announced(const kivimo_process_event &event)
{
    if (!find(event.executable))
        note(event.tgid, event.executable, {});
}

void KnownPrograms::note(quint32 tgid, const kivimo_executable &executable, QString path, quint32 mountNamespace)
{
    if (executable.inode == 0 && executable.device == 0)
        return;
    const bool readHere = path.isEmpty();
    if (readHere) {
        // The kernel could not spell the path, or it was forgotten here: the
        // process is most likely still there, as it is creating a socket,
        // but perhaps running another file by now. The inode is compared
        // here, the device where the path is verified below (some file
        // systems show stat another device number than the kernel's own).
        kivimo_executable current;
        if (!currentExecutable(m_procRoot, tgid, current, &path) || current.inode != executable.inode)
            return;
        ++m_pathsRead;
    }
    // A path in another mount namespace than init's may be a pose.
    path = m_paths.verified(tgid, executable.inode, executable.device, path, mountNamespace);
    m_programs.note(ProgramTable::Identity{executable.inode, executable.device}, path, monotonicSeconds());
    if (readHere)
        markPathKnown(executable);
    unmarkForgotten();
}

const ProgramTable::Entry *KnownPrograms::find(const kivimo_executable &executable)
{
    return m_programs.find(ProgramTable::Identity{executable.inode, executable.device}, monotonicSeconds());
}

void KnownPrograms::markPathKnown(const kivimo_executable &executable)
{
    if (!m_kernel.maps())
        return;
    kivimo_executable key = {};
    key.inode = executable.inode;
    key.device = executable.device;
    const __u8 sent = 1;
    bpf_map_update_elem(bpf_map__fd(m_kernel.maps()->maps.executables), &key, &sent, BPF_ANY);
}

void KnownPrograms::unmarkForgotten()
{
    const QList<ProgramTable::Identity> forgotten = m_programs.takeForgotten();
    if (!m_kernel.maps())
        return;
    const int map = bpf_map__fd(m_kernel.maps()->maps.executables);
    for (const ProgramTable::Identity &identity : forgotten) {
        kivimo_executable key = {};
        key.inode = identity.inode;
        key.device = identity.device;
        bpf_map_delete_elem(map, &key);
    }
}

quint32 KnownPrograms::currentVersion(quint32 pid, kivimo_executable *identity)
{
    kivimo_executable current;
    QString path;
    if (!currentExecutable(m_procRoot, pid, current, &path))
        return 0;
    note(pid, current, path);
    if (identity)
        *identity = current;
    const ProgramTable::Entry *known = find(current);
    return known ? known->version : 0;
}
