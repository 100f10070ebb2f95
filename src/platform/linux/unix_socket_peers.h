// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QString>

// Whether process pid (seen under procRoot) holds a socket connected to the
// listening Unix socket at socketPath. The kernel's socket diagnostics give
// each socket's peer and the path of the socket it was accepted from, so a
// program cannot fake this, unlike what it tells a server about itself.
bool holdsConnectionTo(const QString &procRoot, pid_t pid, const QString &socketPath);
