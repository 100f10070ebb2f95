// SPDX-License-Identifier: MIT
#include "platform/desktop/pipewire_presence.h"

#include <QFile>
#include <QFileInfo>

#include "platform/posix/unix_socket_peers.h"

namespace {

constexpr char DefaultRemote[] = "pipewire-0";
// A comm file holds at most 15 bytes and a newline.
constexpr qint64 MaxCommBytes = 64;

} // namespace

QString pipeWireSocketPath(const QByteArray &remote, const QByteArray &runtimeDir, const QByteArray &xdgRuntimeDir)
{
    // With no remote the default name is used; a name that starts with a slash is returned as it
    // stands.
    const QString name = remote.isEmpty() ? QString::fromLatin1(DefaultRemote) : QFile::decodeName(remote);
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // PIPEWIRE_RUNTIME_DIR wins over XDG_RUNTIME_DIR. A relative folder, or a name holding a
    // slash, gives an empty path.
    const QByteArray folder = !runtimeDir.isEmpty() ? runtimeDir : xdgRuntimeDir;
    if (!folder.startsWith('/') || name.contains(QLatin1Char('/')))
        return {};
    return QFile::decodeName(folder) + QLatin1Char('/') + name;
}

bool serverListens(const QString &procRoot, uid_t uid, const QString &socketPath)
{
    for (const pid_t pid : listenersAt(procRoot, socketPath)) {
        const QString folder = QStringLiteral("%1/%2").arg(procRoot).arg(pid);
        // Only processes owned by uid count; the comm check then rules out systemd, which can hold
        // the socket before any server starts.
        if (QFileInfo(folder).ownerId() != uid)
            continue;
        QFile comm(folder + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.read(MaxCommBytes).trimmed() != "systemd")
            return true;
    }
    return false;
}
