// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

// Whether a PipeWire server is there to watch, asked before connecting:
// where the session's systemd holds PipeWire's socket for a server not yet
// started, connecting would start one, and watching must not start a server.

// The socket a client reaches with this environment (PIPEWIRE_REMOTE,
// PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR); empty when it names no folder.
QString pipeWireSocketPath(const QByteArray &remote, const QByteArray &runtimeDir, const QByteArray &xdgRuntimeDir);

// Whether a server of user uid listens at socketPath: a process of that user,
// other than the session's systemd, holds the listening socket.
bool serverListens(const QString &procRoot, uid_t uid, const QString &socketPath);
