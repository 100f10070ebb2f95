// SPDX-License-Identifier: MIT
#include "network/usage_service.h"

#include <memory>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QVariantMap>

#include "link/frame.h"
#include "link/info_plist.h"
#include "link/requirement.h"
#include "network/counter.h"
#include "platform/linux/unix_socket_peers.h"
#include "platform/log.h"

namespace {

const QString NetworkExtensionKey = QStringLiteral("NetworkExtension");
const QString MachServiceNameKey = QStringLiteral("NEMachServiceName");

// The name becomes a file name under the socket directory; one that could
// step out of it is treated as no name.
bool isSafeServiceName(const QString &name)
{
    // For example, "../x" fails on its slash and "a.b" passes.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QString> machServiceName(const QString &infoPlistPath)
{
    // A missing key gives an invalid QVariant, whose type is no map or string, so absence and a
    // wrong type both end in none.
    const QVariant extension = infoplist::read(infoPlistPath).value(NetworkExtensionKey);
    if (extension.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant name = extension.toMap().value(MachServiceNameKey);
    if (name.typeId() != QMetaType::QString || !isSafeServiceName(name.toString()))
        return std::nullopt;
    return name.toString();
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
    // Without a name there is no socket path: the service stays off, and isListening stays false.
    const std::optional<QString> name = machServiceName(infoPlistPath);
    if (!name) {
        qCCritical(lcNetworkExtension, "No NEMachServiceName in Info.plist");
        return;
    }

    QDir().mkpath(m_socketDirectory);
    // A name "foo" gives "foo.sock" inside the socket directory.
    const QString path = QDir(m_socketDirectory).filePath(*name + QStringLiteral(".sock"));
    auto *listener = new QLocalServer(this);
    // The app runs as its user; who may take usage is decided per peer.
    listener->setSocketOptions(QLocalServer::WorldAccessOption);
    // A socket file left by a previous listener at this path would make listen fail, so it is
    // removed first.
    QLocalServer::removeServer(path);
    if (!listener->listen(path)) {
        qCCritical(lcNetworkExtension, "Can't listen on %s: %s", qUtf8Printable(path),
                   qUtf8Printable(listener->errorString()));
        // A failed start leaves no listener object behind and m_listener null.
        delete listener;
        return;
    }
    connect(listener, &QLocalServer::newConnection, this, &UsageService::acceptPending);
    // Set only once listen succeeded, since isListening and socketPath go by it.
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

QString UsageService::appIdentifier(const QString &bundleIdentifier)
{
    // Drops the last dot-separated piece, with empty pieces skipped: "a.b.c" gives "a.b", "a..b."
    // gives "a", and a name with no dot gives an empty text.
    QStringList pieces = bundleIdentifier.split(u'.', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    return pieces.join(u'.');
}

bool UsageService::accept(int socketDescriptor) const
{
    // Without a team or bundle identifier no requirement can be built, so every peer is refused.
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
    // Takes as this process, through processTaker with the administrators group, not as any peer.
    return takeUsage(processTaker(m_administrators));
}

QByteArray UsageService::takeUsage(const UsageTaker &taker)
{
    return m_counter.take(taker);
}

void UsageService::acceptPending()
{
    // Loops until no connection is pending, as one signal may stand for several.
    while (QLocalSocket *socket = m_listener->nextPendingConnection()) {
        // Each socket deletes itself once its peer goes away.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const int descriptor = int(socket->socketDescriptor());
        // Whose counts a peer takes is fixed by the credentials the kernel
        // recorded at connect, which the peer cannot change afterwards.
        const std::optional<UsageTaker> taker =
            accept(descriptor) ? peerTaker(descriptor, m_administrators) : std::nullopt;
        if (!taker) {
            // A refused peer is cut off at once and deleted later whether or not disconnected
            // fires.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket, *taker);
    }
}

void UsageService::serve(QLocalSocket *socket, const UsageTaker &taker)
{
    // The reader is shared by the lambda's copies, so a partial frame stays buffered between
    // readyRead calls; MaxRequestBytes bounds a request.
    auto reader = std::make_shared<FrameReader>(MaxRequestBytes);
    const auto readRequests = [this, socket, reader, taker] {
        reader->append(socket->readAll());
        while (const std::optional<QByteArray> request = reader->next()) {
            // Anything but the one known request ends the connection; each valid request is
            // answered with one frame, in order.
            if (*request != TakeUsageRequest) {
                socket->abort();
                return;
            }
            const QByteArray usage = takeUsage(taker);
            // Usage larger than MaxFrameBytes goes out as an empty frame, which keeps every reply
            // within the frame limit.
            socket->write(encodeFrame(usage.size() <= qsizetype(MaxFrameBytes) ? usage : QByteArray()));
        }
        // A reader that failed can't find the next frame boundary, so the connection is aborted.
        if (reader->failed())
            socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequests);
    // Bytes that arrived before the connect above raise no later readyRead, so they are read now.
    if (socket->bytesAvailable() > 0)
        readRequests();
}
