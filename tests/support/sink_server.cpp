// SPDX-License-Identifier: MIT
#include "support/sink_server.h"

#include <QTcpSocket>

#include "support/event_loop.h"

SinkServer::SinkServer()
{
    // Every pending connection is taken. Each peer's data is read and thrown away as it arrives,
    // so senders are never held back by a full buffer.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *peer = m_server.nextPendingConnection())
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->readAll(); });
    });
}

bool SinkServer::listen()
{
    // Listens on loopback only.
    return m_server.listen(QHostAddress::LocalHost);
}

quint16 SinkServer::port() const
{
    return m_server.serverPort();
}

QStringList transferTo(const SinkServer &sink, qint64 bytes)
{
    // For port 40000 and 1000 bytes, this gives: transfer 40000 1000 0.
    return {QStringLiteral("transfer"), QString::number(sink.port()), QString::number(bytes), QStringLiteral("0")};
}

Upload::Upload(const QString &program, const QStringList &arguments, const std::function<void()> &childSetup)
{
    if (childSetup)
        m_process.setChildProcessModifier(childSetup);
    // The child's standard error goes straight to the test's, while standard output is kept to
    // look for "done".
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
}

Upload::~Upload()
{
    // A program still running is ended with finish()'s default timeout.
    if (m_process.state() != QProcess::NotRunning)
        finish();
}

bool Upload::waitUntilSent(int timeoutMs)
{
    // Output is collected across reads, so a "done" split between two reads is still found.
    return waitUntil([this] { return (m_said += m_process.readAllStandardOutput()).contains("done"); }, timeoutMs);
}

bool Upload::finish(int timeoutMs)
{
    // Closing standard input is what tells the program to end.
    m_process.closeWriteChannel();
    return m_process.waitForFinished(timeoutMs);
}
