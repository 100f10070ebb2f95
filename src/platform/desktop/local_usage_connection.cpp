// SPDX-License-Identifier: MIT
#include "platform/desktop/local_usage_connection.h"

#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>

#include "link/net_usage_service.h"
#include "link/requirement.h"

LocalUsageConnection::LocalUsageConnection(QString socketPath, QString requirement, QString daemonProgram,
                                           int replyTimeoutMs, QObject *parent)
    : UsageConnection(parent)
    , m_socketPath(std::move(socketPath))
    , m_requirement(std::move(requirement))
    , m_daemonProgram(std::move(daemonProgram))
{
    m_replyDeadline.setSingleShot(true);
    m_replyDeadline.setInterval(replyTimeoutMs);
    connect(&m_replyDeadline, &QTimer::timeout, this, &LocalUsageConnection::fail);
    // Later, so that whoever made the connection hears of a failure to connect.
    QMetaObject::invokeMethod(this, &LocalUsageConnection::connectToService, Qt::QueuedConnection);
}

LocalUsageConnection::~LocalUsageConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
    fail();
}

void LocalUsageConnection::connectToService()
{
    // A wait may have connected before the queued call came.
    if (m_failed || m_socket)
        return;
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &LocalUsageConnection::onConnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalUsageConnection::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &LocalUsageConnection::fail);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        // A wait that timed out says so as an error; the connection still holds.
        if (error != QLocalSocket::SocketTimeoutError)
            fail();
    });
    m_socket->connectToServer(m_socketPath);
}

void LocalUsageConnection::takeUsage(Reply reply, ErrorHandler onError)
{
    if (m_failed) {
        QMetaObject::invokeMethod(
            this, [onError] { onError(); }, Qt::QueuedConnection);
        return;
    }
    m_waiting.append(Take{std::move(reply), std::move(onError)});
    if (!m_replyDeadline.isActive())
        m_replyDeadline.start();
    sendRequests();
}

void LocalUsageConnection::waitForReplies(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    connectToService();
    // Each wait emits the socket's signals inside it, so the handlers above
    // verify, send, read and fail as they do on the event loop.
    while (!m_failed && !m_waiting.isEmpty() && !deadline.hasExpired()) {
        const int remaining = int(deadline.remainingTime());
        bool progressed = false;
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            progressed = m_socket->waitForConnected(remaining);
        } else {
            m_socket->flush();
            progressed = m_socket->waitForReadyRead(remaining);
        }
        // Timed out, or the socket failed and said so through its signals.
        if (!progressed)
            return;
    }
}

void LocalUsageConnection::onConnected()
{
    // The daemon that listens on the socket, checked before it hears anything.
    // Its process is root's, which the app of an ordinary user may not look
    // into; the check rests on the socket and the installed program instead.
    if (!listenerMeetsRequirement(m_requirement, int(m_socket->socketDescriptor()), m_socketPath, m_daemonProgram))
        return fail();
    m_verified = true;
    sendRequests();
}

void LocalUsageConnection::sendRequests()
{
    if (!m_verified || m_failed)
        return;
    for (; m_sent < m_waiting.size(); ++m_sent)
        m_socket->write(encodeFrame(QByteArray(TakeUsageRequest)));
}

void LocalUsageConnection::onReadyRead()
{
    if (!m_verified)
        return fail();
    m_reader.append(m_socket->readAll());
    while (const std::optional<QByteArray> frame = m_reader.next()) {
        // An answer nobody asked for means the other side does not speak our protocol.
        if (m_sent == 0)
            return fail();
        const Take take = m_waiting.takeFirst();
        --m_sent;
        if (m_waiting.isEmpty())
            m_replyDeadline.stop();
        else
            m_replyDeadline.start();
        take.reply(*frame);
        if (m_failed)
            return;
    }
    if (m_reader.failed())
        fail();
}

void LocalUsageConnection::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    m_replyDeadline.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    const QList<Take> waiting = std::exchange(m_waiting, {});
    m_sent = 0;
    for (const Take &take : waiting)
        take.onError();
    emit invalidated();
}

LocalUsageConnector::LocalUsageConnector(QString socketDirectory, int replyTimeoutMs, QString daemonProgram)
    : m_socketDirectory(std::move(socketDirectory))
    , m_replyTimeoutMs(replyTimeoutMs)
    , m_daemonProgram(std::move(daemonProgram))
{
}

QString LocalUsageConnector::installedDaemonProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/kivimo/kivimo-network"));
}

std::unique_ptr<UsageConnection> LocalUsageConnector::connectToService(const QString &serviceName,
                                                                       const QString &requirement)
{
    if (serviceName.isEmpty() || serviceName == u"." || serviceName == u".." || serviceName.contains(u'/')
        || serviceName.contains(QChar(0)))
        return nullptr;
    const QString path = QDir(m_socketDirectory).filePath(serviceName + QStringLiteral(".sock"));
    return std::make_unique<LocalUsageConnection>(path, requirement, m_daemonProgram, m_replyTimeoutMs);
}
