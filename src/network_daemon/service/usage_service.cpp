// SPDX-License-Identifier: MIT
#include "network_daemon/service/usage_service.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QTimer>

#include "link/frame.h"
#include "link/requirement.h"
#include "link/service_name.h"
#include "network_daemon/counting/counter.h"
#include "platform/posix/unix_socket_peers.h"
#include "platform/log.h"

namespace {

// The name becomes a file name under the socket directory; one that could
// step out of it is treated as no name.
bool isSafeServiceName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QString> safeServiceName(const QString &infoPlistPath)
{
    std::optional<QString> name = machServiceName(infoPlistPath);
    if (!name || !isSafeServiceName(*name))
        return std::nullopt;
    return name;
}

// Whether a folder holds nothing but sockets: one the daemon ran in before.
bool holdsOnlySockets(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        struct stat status = {};
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
            return false;
    }
    return true;
}

// Users must reach the socket in the folder whatever umask the daemon was
// started with. Only a folder of the daemon's own is opened: made now, or
// left by an earlier run with nothing but sockets in it.
void makeSocketDirectory(const QString &folder)
{
    const bool made = !QFileInfo::exists(folder) && QDir().mkpath(folder);
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status = {};
    if (::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 07777) != 0755
        && (made || holdsOnlySockets(folder)) && ::fchmod(descriptor, 0755) != 0) {
        qCWarning(lcNetworkExtension, "Can't open %s to users: %s", qUtf8Printable(folder), strerror(errno));
    }
    ::close(descriptor);
}

void closeConnection(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

UsageService::UsageService(Counter &counter, std::optional<QString> team, QString bundleIdentifier,
                           QString socketDirectory, std::optional<gid_t> administrators, QObject *parent)
    : QObject(parent)
    , m_counter(counter)
    , m_team(std::move(team))
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_socketDirectory(std::move(socketDirectory))
    , m_administrators(administrators)
{
}

UsageService::~UsageService() = default;

void UsageService::start(const QString &infoPlistPath)
{
    const std::optional<QString> name = safeServiceName(infoPlistPath);
    if (!name) {
        qCCritical(lcNetworkExtension, "No NEMachServiceName in Info.plist");
        return;
    }

    makeSocketDirectory(m_socketDirectory);
    const QString path = QDir(m_socketDirectory).filePath(*name + QStringLiteral(".sock"));
    auto *listener = new QLocalServer(this);
    // The app runs as its user; who may take usage is decided per peer.
    listener->setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(path);
    if (!listener->listen(path)) {
        qCCritical(lcNetworkExtension, "Can't listen on %s: %s", qUtf8Printable(path),
                   qUtf8Printable(listener->errorString()));
        delete listener;
        return;
    }
    connect(listener, &QLocalServer::newConnection, this, &UsageService::acceptPending);
    m_listener = listener;
}

bool UsageService::isListening() const
{
    return m_listener != nullptr;
}

QString UsageService::socketPath() const
{
    return m_listener ? m_listener->fullServerName() : QString();
}

void UsageService::setLimits(const Limits &limits)
{
    m_limits = limits;
}

QString UsageService::appIdentifier(const QString &bundleIdentifier)
{
    QStringList pieces = bundleIdentifier.split(u'.', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    return pieces.join(u'.');
}

bool UsageService::accept(int socketDescriptor) const
{
    if (!m_team || m_bundleIdentifier.isEmpty())
        return false;
    // The check looks at the peer by pid; it holds for this connection only
    // if the same process still holds the other end once it is done.
    const std::optional<PinnedPeer> peer = PinnedPeer::pin(socketDescriptor);
    return peer && meetsRequirement(requirementText(appIdentifier(m_bundleIdentifier), *m_team), peer->pid())
        && peer->stillHoldsConnection();
}

QByteArray UsageService::takeUsage()
{
    return takeUsage(processTaker(m_administrators));
}

QByteArray UsageService::takeUsage(const UsageTaker &taker)
{
    return m_counter.take(taker, m_limits.replyBytes);
}

void UsageService::acceptPending()
{
    while (QLocalSocket *socket = m_listener->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const int descriptor = int(socket->socketDescriptor());
        // Whose counts a peer takes is fixed by the credentials the kernel
        // recorded at connect, which the peer cannot change afterwards. The
        // cap on its uid is settled first: it costs nothing, while the peer
        // check reads files.
        const std::optional<UsageTaker> taker = peerTaker(descriptor, m_administrators);
        if (!taker || !hasRoomFor(taker->uid) || !accept(descriptor)) {
            closeConnection(socket);
            continue;
        }
        hold(socket, taker->uid);
        serve(socket, *taker);
    }
}

bool UsageService::hasRoomFor(quint32 uid) const
{
    return m_connections.value(uid) < m_limits.connectionsPerUid;
}

void UsageService::hold(QLocalSocket *socket, quint32 uid)
{
    ++m_connections[uid];
    m_open.append(socket);
    // Every way a connection ends deletes its socket.
    connect(socket, &QObject::destroyed, this, [this, socket, uid] {
        m_open.removeOne(socket);
        if (--m_connections[uid] <= 0)
            m_connections.remove(uid);
    });
}

UsageService::Backlog UsageService::backlog() const
{
    Backlog backlog;
    for (const QLocalSocket *socket : m_open) {
        const qint64 unsent = socket->bytesToWrite();
        backlog.unsentBytes += unsent;
        backlog.unreadBytes += socket->bytesAvailable();
        backlog.waitingForPeer += unsent > 0 ? 1 : 0;
        ++backlog.connections;
    }
    return backlog;
}

qint64 UsageService::servedRequests(quint32 uid) const
{
    return m_served.value(uid);
}

void UsageService::drop(QLocalSocket *socket)
{
    const bool heldMuch = socket->bytesToWrite() > MaxUnsentBytes;
    closeConnection(socket);
    // A large reply left unsent leaves its pages with the allocator, where
    // they would count against the daemon's memory limit for good.
    if (heldMuch)
        ::malloc_trim(0);
}

void UsageService::serve(QLocalSocket *socket, const UsageTaker &taker)
{
    // Qt reads no further ahead than one request: what a peer sends beyond
    // it waits in the peer's own socket buffer, and then in the peer.
    socket->setReadBufferSize(FrameHeaderBytes + MaxRequestBytes);
    auto reader = std::make_shared<FrameReader>(MaxRequestBytes);
    // Only progress restarts the wait, a whole request served or a reply
    // the peer read on: a peer that trickles bytes, or asks and never
    // reads, is closed like a silent one.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(m_limits.requestTimeoutMs);
    connect(deadline, &QTimer::timeout, socket, [this, socket] { drop(socket); });
    deadline->start();
    const auto readRequests = [this, socket, reader, taker, deadline] {
        // No request is read while an earlier reply is unsent, so a peer
        // that never reads holds at most one reply here.
        while (socket->bytesToWrite() == 0) {
            const QByteArray bytes = socket->read(qMax<qsizetype>(1, reader->pending()));
            reader->append(bytes);
            const std::optional<QByteArray> request = reader->next();
            if (reader->failed() || (request && *request != TakeUsageRequest)) {
                drop(socket);
                return;
            }
            if (!request) {
                if (bytes.isEmpty())
                    return;
                continue;
            }
            deadline->start();
            ++m_served[taker.uid];
            QByteArray usage = takeUsage(taker);
            if (usage.size() > qsizetype(MaxFrameBytes)) {
                qCCritical(lcNetworkExtension, "Can't send usage of %lld bytes in one reply: counts lost",
                           qlonglong(usage.size()));
                usage.clear();
            }
            socket->write(encodeFrame(usage));
            socket->flush();
            emit taken();
        }
        // A peer that asks again before it read what it asked for.
        if (socket->bytesToWrite() > MaxUnsentBytes && socket->bytesAvailable() > 0)
            drop(socket);
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequests);
    connect(socket, &QLocalSocket::bytesWritten, this, [socket, deadline, readRequests] {
        deadline->start();
        if (socket->bytesToWrite() == 0)
            readRequests();
    });
    if (socket->bytesAvailable() > 0)
        readRequests();
}
