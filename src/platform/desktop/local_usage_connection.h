// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QTimer>

#include "link/frame.h"
#include "platform/usage_connection.h"

class QLocalSocket;

// A usage connection over the daemon's Unix socket. The daemon listening
// there must meet the requirement before a single byte is written to it: it
// is root's, and daemonProgram, the daemon installed with this app, names the
// required identifier and team. Then each take is one request frame answered
// by one data frame, in order. A reply that does not come within the reply
// timeout ends the connection.
class LocalUsageConnection final : public UsageConnection
{
    Q_OBJECT

public:
    static constexpr int DefaultReplyTimeoutMs = 10'000;

    LocalUsageConnection(QString socketPath, QString requirement, QString daemonProgram,
                         int replyTimeoutMs = DefaultReplyTimeoutMs, QObject *parent = nullptr);
    ~LocalUsageConnection() override;

    void takeUsage(Reply reply, ErrorHandler onError) override;
    void waitForReplies(std::chrono::milliseconds timeout) override;

private:
    struct Take
    {
        Reply reply;
        ErrorHandler onError;
    };

    void connectToService();
    void onConnected();
    void onReadyRead();
    void sendRequests();
    // Ends the connection for good: every waiting take gets its error.
    void fail();

    const QString m_socketPath;
    const QString m_requirement;
    const QString m_daemonProgram;
    QLocalSocket *m_socket = nullptr;
    FrameReader m_reader;
    QList<Take> m_waiting;
    qsizetype m_sent = 0;
    bool m_verified = false;
    bool m_failed = false;
    QTimer m_replyDeadline;
};

// Connects to <socketDirectory>/<serviceName>.sock, where the daemon
// installed as daemonProgram listens.
class LocalUsageConnector final : public UsageConnector
{
public:
    static constexpr char DefaultSocketDirectory[] = "/run/kivimo";

    explicit LocalUsageConnector(QString socketDirectory = QString::fromLatin1(DefaultSocketDirectory),
                                 int replyTimeoutMs = LocalUsageConnection::DefaultReplyTimeoutMs,
                                 QString daemonProgram = installedDaemonProgram());

    // The daemon of the running app's own install: <root>/bin/<app> comes
    // with <root>/lib/kivimo/kivimo-network.
    static QString installedDaemonProgram();

    // None for a name that could step out of the socket directory.
    std::unique_ptr<UsageConnection> connectToService(const QString &serviceName, const QString &requirement) override;

private:
    const QString m_socketDirectory;
    const int m_replyTimeoutMs;
    const QString m_daemonProgram;
};
