// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A tiny HTTP server on 127.0.0.1 that answers GET requests with fixed
// bytes, one connection per request. Unknown paths get 404.
class LoopbackHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        QByteArray body;
        // Without a length the body ends when the connection closes.
        bool announceLength = true;
        // Sends only this many bytes of the body (when not negative), then
        // closes, or holds the connection open when stall is set.
        qsizetype sendBytes = -1;
        bool stall = false;
        // Sends the body one byte every dripMs when positive.
        int dripMs = 0;
        // Answers nothing at all, holding the connection open.
        bool withhold = false;
        // Answers 302 to this address instead.
        QByteArray location = {};
        // Sends this many bytes of header lines before the body, as fast as
        // the client takes them.
        qint64 headerBytes = 0;
    };

    LoopbackHttpServer();

    void serve(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void serve(const QString &path, const QByteArray &body) { serve(path, Answer{body}); }
    QUrl url(const QString &path) const;

    // Every path asked for, in order.
    QStringList requested;

    // An address where nothing listens.
    static QUrl unreachableUrl(const QString &path);

    // How many header bytes went out, over all connections.
    qint64 headerBytesSent = 0;

private:
    void answer(QTcpSocket *socket);
    void drip(QTcpSocket *socket, const QByteArray &rest, int dripMs);
    void flood(QTcpSocket *socket, qint64 left, const Answer &answer);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
};
