// SPDX-License-Identifier: MIT
#include "network_daemon/counting/filter_flow.h"

#include <cstring>

// Builds a zero-filled token, copying pid and version in host byte order to the offsets the
// counter reads.
QByteArray auditTokenForPid(quint32 pid, quint32 version)
{
    QByteArray token(AuditTokenBytes, '\0');
    std::memcpy(token.data() + AuditTokenPidOffset, &pid, sizeof pid);
    std::memcpy(token.data() + AuditTokenVersionOffset, &version, sizeof version);
    return token;
}
