// SPDX-License-Identifier: MIT
#include "loopback_http_server.h"

#include <QTcpSocket>
#include <QTimer>

LoopbackHttpServer::LoopbackHttpServer()
{
    // Binds any free loopback port; url() reads the port back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection. Each socket is parented to the server so it goes with
        // it, and is deleted once the client disconnects.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // answer can run several times on one socket as request bytes trickle in.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

QUrl LoopbackHttpServer::unreachableUrl(const QString &path)
{
    // Binds a free port and closes it at once, so the returned URL names a port with no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void LoopbackHttpServer::answer(QTcpSocket *socket)
{
    // The request so far lives as a socket property across readyRead calls; it is complete at the
    // blank line, and each socket is answered once.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    // The path is the request line's second word: "GET /feed HTTP/1.1" gives "/feed"; a line with
    // fewer words gives an empty path.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString();
    requested << path;

    const auto found = m_answers.constFind(path);
    if (found == m_answers.cend()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const Answer reply = *found;
    // withhold: no bytes at all, connection left open.
    if (reply.withhold)
        return;
    if (!reply.location.isEmpty()) {
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + reply.location
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (reply.announceLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // The head goes out without its closing blank line; flood adds filler lines, then the blank
    // line and the body.
    if (reply.headerBytes > 0) {
        socket->write(head);
        flood(socket, reply.headerBytes, reply);
        return;
    }
    socket->write(head + "\r\n");
    // A negative sendBytes sends the whole body, otherwise only its first sendBytes bytes.
    const QByteArray body = reply.sendBytes < 0 ? reply.body : reply.body.left(reply.sendBytes);
    if (reply.dripMs > 0)
        return drip(socket, body, reply.dripMs);
    socket->write(body);
    if (!reply.stall)
        socket->disconnectFromHost();
}

void LoopbackHttpServer::drip(QTcpSocket *socket, const QByteArray &rest, int dripMs)
{
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(rest.left(1));
    QTimer::singleShot(dripMs, socket, [this, socket, rest, dripMs] { drip(socket, rest.mid(1), dripMs); });
}

void LoopbackHttpServer::flood(QTcpSocket *socket, qint64 left, const Answer &answer)
{
    // Another line whenever the client has taken the last ones.
    static const QByteArray line = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    // Each line is 1012 bytes (10 of name, 1000 filler, CRLF). Writing stops while 64 KiB is
    // queued, so the pace follows the client. Whole lines are sent, so left 1500 sends two lines,
    // 2024 bytes.
    while (left > 0 && socket->bytesToWrite() < 64 * 1024) {
        socket->write(line);
        left -= line.size();
        headerBytesSent += line.size();
    }
    if (left > 0) {
        QTimer::singleShot(1, socket, [this, socket, left, answer] { flood(socket, left, answer); });
        return;
    }
    // The body is sent whole; sendBytes, dripMs and stall do not apply here.
    socket->write("\r\n" + answer.body);
    socket->disconnectFromHost();
}
