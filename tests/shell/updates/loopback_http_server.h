// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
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
    };

    LoopbackHttpServer();

    void serve(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void serve(const QString &path, const QByteArray &body) { serve(path, Answer{body}); }
    QUrl url(const QString &path) const;

    // Every path asked for, in order.
    QStringList requested;

    // An address where nothing listens.
    static QUrl unreachableUrl(const QString &path);

private:
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
};
