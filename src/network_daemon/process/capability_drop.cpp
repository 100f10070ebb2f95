// SPDX-License-Identifier: MIT
#include "network_daemon/process/capability_drop.h"

#include <cerrno>
#include <cstring>

#include <linux/bpf.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QString>
#include <QStringList>

#include "platform/log.h"

namespace {

constexpr CapabilitySet bit(int capability)
{
    return CapabilitySet(1) << capability;
}

struct Capabilities
{
    CapabilitySet effective = 0;
    CapabilitySet permitted = 0;
    CapabilitySet inheritable = 0;
};

bool readCapabilities(Capabilities &capabilities)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto join = [](quint32 low, quint32 high) { return CapabilitySet(high) << 32 | low; };
    capabilities.effective = join(data[0].effective, data[1].effective);
    capabilities.permitted = join(data[0].permitted, data[1].permitted);
    capabilities.inheritable = join(data[0].inheritable, data[1].inheritable);
    return true;
}

bool writeCapabilities(const Capabilities &capabilities)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    for (int word = 0; word < 2; ++word) {
        data[word].effective = quint32(capabilities.effective >> (32 * word));
        data[word].permitted = quint32(capabilities.permitted >> (32 * word));
        data[word].inheritable = quint32(capabilities.inheritable >> (32 * word));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Kernels before 6.5 with unprivileged eBPF turned off (as distributions
// ship them) refuse every bpf() call to a process without CAP_BPF, even a
// lookup in a map it already holds open; later ones check only the
// descriptor. Asked about a descriptor that cannot exist, the first answer
// EPERM, the others EBADF. Runs with the effective set it is to judge.
bool bpfRefusedWithout()
{
    union bpf_attr attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.info.bpf_fd = quint32(-1);
    const long result = ::syscall(SYS_bpf, BPF_OBJ_GET_INFO_BY_FD, &attributes, sizeof attributes);
    return result != 0 && errno == EPERM;
}

const char *const Names[] = {
    "CAP_CHOWN",
    "CAP_DAC_OVERRIDE",
    "CAP_DAC_READ_SEARCH",
    "CAP_FOWNER",
    "CAP_FSETID",
    "CAP_KILL",
    "CAP_SETGID",
    "CAP_SETUID",
    "CAP_SETPCAP",
    "CAP_LINUX_IMMUTABLE",
    "CAP_NET_BIND_SERVICE",
    "CAP_NET_BROADCAST",
    "CAP_NET_ADMIN",
    "CAP_NET_RAW",
    "CAP_IPC_LOCK",
    "CAP_IPC_OWNER",
    "CAP_SYS_MODULE",
    "CAP_SYS_RAWIO",
    "CAP_SYS_CHROOT",
    "CAP_SYS_PTRACE",
    "CAP_SYS_PACCT",
    "CAP_SYS_ADMIN",
    "CAP_SYS_BOOT",
    "CAP_SYS_NICE",
    "CAP_SYS_RESOURCE",
    "CAP_SYS_TIME",
    "CAP_SYS_TTY_CONFIG",
    "CAP_MKNOD",
    "CAP_LEASE",
    "CAP_AUDIT_WRITE",
    "CAP_AUDIT_CONTROL",
    "CAP_SETFCAP",
    "CAP_MAC_OVERRIDE",
    "CAP_MAC_ADMIN",
    "CAP_SYSLOG",
    "CAP_WAKE_ALARM",
    "CAP_BLOCK_SUSPEND",
    "CAP_AUDIT_READ",
    "CAP_PERFMON",
    "CAP_BPF",
    "CAP_CHECKPOINT_RESTORE",
};

} // namespace

QString capabilityNames(CapabilitySet set)
{
    QStringList names;
    for (int capability = 0; capability < 64; ++capability) {
        if (!(set & bit(capability)))
            continue;
        names.append(capability < int(std::size(Names)) ? QString::fromLatin1(Names[capability])
                                                        : QStringLiteral("CAP_%1").arg(capability));
    }
    return names.join(QLatin1Char(' '));
}

CapabilitySet dropCapabilitiesAfterStart(bool kernelMaps)
{
    Capabilities held;
    if (!readCapabilities(held)) {
        qCWarning(lcNetworkExtension, "Can't read the daemon's capabilities: %s", std::strerror(errno));
        return 0;
    }
    CapabilitySet kept = held.permitted & (bit(CAP_SYS_PTRACE) | bit(CAP_DAC_READ_SEARCH));
    if (kernelMaps && (held.permitted & bit(CAP_BPF))) {
        // Asked with nothing but what is to stay, so that CAP_SYS_ADMIN
        // cannot stand in for CAP_BPF.
        if (writeCapabilities({kept, held.permitted, held.inheritable}) && bpfRefusedWithout())
            kept |= bit(CAP_BPF);
        writeCapabilities(held);
    }

    // Nothing the daemon could run gains a capability back: not through the
    // bounding set where the process may shrink it, and, where it may not
    // (a service manager already shrank it), not through an exec.
    if (held.effective & bit(CAP_SETPCAP)) {
        for (int capability = 0; capability < 64; ++capability) {
            if (!(kept & bit(capability)) && ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1)
                ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        }
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (!writeCapabilities({kept, kept, 0})) {
        qCWarning(lcNetworkExtension, "Can't drop the daemon's capabilities: %s", std::strerror(errno));
        return held.permitted;
    }
    qCInfo(lcNetworkExtension, "Capabilities kept after start: %s",
           kept ? qUtf8Printable(capabilityNames(kept)) : "none");
    return kept;
}
