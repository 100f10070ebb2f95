// SPDX-License-Identifier: MIT
#include "network/filter_flow.h"

#include <cstring>

QByteArray auditTokenForPid(quint32 pid)
{
    // All bytes but the pid are zero; the pid goes in in host byte order.
    QByteArray token(AuditTokenBytes, '\0');
    std::memcpy(token.data() + AuditTokenPidOffset, &pid, sizeof pid);
    return token;
}
