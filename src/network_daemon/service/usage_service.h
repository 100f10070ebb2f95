// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "link/frame.h"
#include "link/net_usage_service.h"
#include "network_daemon/counting/usage_taker.h"

class Counter;
class QLocalServer;
class QLocalSocket;

// The daemon's only door: a Unix socket on which a verified Kivimo takes the
// counted usage of its own user (and an administrator's also the system's).
class UsageService final : public QObject, public NetUsageService
{
    Q_OBJECT

public:
    static constexpr char DefaultSocketDirectory[] = "/run/kivimo";
    // A request frame is the request's name; nothing longer is read.
    static constexpr quint32 MaxRequestBytes = 64;
    // A connection that brings no complete request in this time is closed,
    // so idle peers can't hold the daemon's descriptors.
    static constexpr int RequestTimeoutMs = 10'000;
    // Open connections one uid may hold at once; the app needs one.
    static constexpr int MaxConnectionsPerUid = 8;
    // A peer that asks again while more than this of its replies is still
    // unsent is not reading them, and is dropped. The app asks once and
    // reads the whole reply before it asks again.
    static constexpr qsizetype MaxUnsentBytes = 64 * 1024;

    struct Limits
    {
        int requestTimeoutMs = RequestTimeoutMs;
        int connectionsPerUid = MaxConnectionsPerUid;
        // A share larger than this goes over several takes.
        qsizetype replyBytes = MaxFrameBytes;
    };

    // team is the daemon's own developer team (none: refuse everyone);
    // bundleIdentifier its own identifier, from which the app's is derived.
    // Members of the administrators group (and root) also take the counts
    // of the system accounts.
    UsageService(Counter &counter, std::optional<QString> team, QString bundleIdentifier,
                 QString socketDirectory = QString::fromLatin1(DefaultSocketDirectory),
                 std::optional<gid_t> administrators = administratorsGroup(), QObject *parent = nullptr);
    ~UsageService() override;

    // Listens on <socketDirectory>/<NEMachServiceName>.sock, the name read
    // from the Info.plist at infoPlistPath.
    void start(const QString &infoPlistPath);
    bool isListening() const;
    QString socketPath() const;
    // Applies to connections accepted from now on.
    void setLimits(const Limits &limits);

    // What the open connections make the daemon hold: their replies not yet
    // handed to the kernel, their requests read but not yet served, and how
    // many wait for their peer to read before another request is read.
    struct Backlog
    {
        qint64 unsentBytes = 0;
        qint64 unreadBytes = 0;
        int waitingForPeer = 0;
        int connections = 0;
    };
    Backlog backlog() const;
    // Requests served since start, for the peers of a uid.
    qint64 servedRequests(quint32 uid) const;

    // Whether the process at the other end of a connected socket may take usage.
    bool accept(int socketDescriptor) const;
    // This process's own share, as if it were the peer.
    QByteArray takeUsage() override;
    // The share of the peer a connection was accepted from.
    QByteArray takeUsage(const UsageTaker &taker);

    // "io.kivimo.Kivimo.network" gives "io.kivimo.Kivimo".
    static QString appIdentifier(const QString &bundleIdentifier);

signals:
    // A peer took its share: what the counter holds changed.
    void taken();

private:
    void acceptPending();
    bool hasRoomFor(quint32 uid) const;
    void hold(QLocalSocket *socket, quint32 uid);
    void serve(QLocalSocket *socket, const UsageTaker &taker);
    void drop(QLocalSocket *socket);

    Counter &m_counter;
    const std::optional<QString> m_team;
    const QString m_bundleIdentifier;
    const QString m_socketDirectory;
    const std::optional<gid_t> m_administrators;
    QLocalServer *m_listener = nullptr;
    Limits m_limits;
    // Open connections per peer uid; a uid without any has no entry.
    QHash<quint32, int> m_connections;
    QList<QLocalSocket *> m_open;
    QHash<quint32, qint64> m_served;
};
