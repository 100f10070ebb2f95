// SPDX-License-Identifier: MIT
#include "network_daemon/process/descriptor_limit.h"

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

#include "platform/log.h"

bool raiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qCWarning(lcNetworkExtension, "Can't read the descriptor limit: %s", std::strerror(errno));
        return false;
    }
    // Already at the hard limit counts as success, without a setrlimit call. Only the soft limit
    // changes, and the hard one is never raised.
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qCWarning(lcNetworkExtension, "Can't raise the descriptor limit: %s", std::strerror(errno));
        return false;
    }
    return true;
}
