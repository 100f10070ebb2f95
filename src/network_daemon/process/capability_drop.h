// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// A set of capabilities as the kernel numbers them: bit n is capability n.
using CapabilitySet = quint64;

// What the daemon keeps once its flow source runs: CAP_SYS_PTRACE and
// CAP_DAC_READ_SEARCH, to name through /proc/<pid>/fd and /proc/<pid>/exe the
// programs of older sockets and the peers that ask for counts; and, when the
// flow source reads kernel maps (kernelMaps) on a kernel that refuses every
// bpf() call to a process without it, CAP_BPF. Everything else goes for good:
// from the effective, permitted, inheritable and ambient sets, from the
// bounding set where the process may shrink it, and no program it could run
// would gain any back. Logs which it kept; the set kept. Capabilities belong
// to each thread: call it before any other thread starts.
CapabilitySet dropCapabilitiesAfterStart(bool kernelMaps);

// The names of the capabilities in set, in the kernel's order, space-separated.
QString capabilityNames(CapabilitySet set);
