// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>

// The far end of a test upload: a server on loopback that takes every
// connection and throws away what arrives.
class SinkServer
{
public:
    SinkServer();
    bool listen();
    quint16 port() const;

private:
    QTcpServer m_server;
};

// The test app's arguments for an upload of bytes to sink that then holds its
// connection open until its standard input closes.
QStringList transferTo(const SinkServer &sink, qint64 bytes);

// A test program that sends, says "done" on its standard output once all is
// sent, and ends when its standard input closes. It is started at once;
// childSetup, when given, runs in the child before the program (to change
// its user, say). One still running when the test leaves is ended the same
// way.
class Upload
{
public:
    Upload(const QString &program, const QStringList &arguments, const std::function<void()> &childSetup = {});
    ~Upload();

    // Serves events until the program has said "done".
    bool waitUntilSent(int timeoutMs = 30'000);
    // Closes the program's standard input and waits for its end.
    bool finish(int timeoutMs = 10'000);

private:
    QProcess m_process;
    QByteArray m_said;
};
