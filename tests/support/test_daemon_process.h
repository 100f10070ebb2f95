// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A network daemon program started for a test with its own run folder, where
// it makes its socket; ended with SIGTERM, and waited for, when it goes.
class TestDaemonProcess
{
public:
    static constexpr char SocketName[] = "io.kivimo.Kivimo.network.sock";

    TestDaemonProcess() = default;
    ~TestDaemonProcess();
    TestDaemonProcess(const TestDaemonProcess &) = delete;
    TestDaemonProcess &operator=(const TestDaemonProcess &) = delete;

    // Starts program and runs the event loop until its socket is there; false
    // when it ended first or took longer than timeoutMs. The kernel checks the
    // daemon's programs before it listens, which takes seconds on a busy
    // machine: the wait is for the socket, so a long bound costs nothing.
    bool start(const QString &program, int timeoutMs = 60'000);
    // The same, with program's arguments (a launcher and the daemon after it).
    bool start(const QString &program, const QStringList &arguments, int timeoutMs = 60'000);

    QString runDirectory() const { return m_run.path(); }
    // Where it keeps what it hands to the next run: a folder of its own
    // unless set before start.
    QString stateDirectory() const { return m_stateDirectory.isEmpty() ? m_state.path() : m_stateDirectory; }
    void useStateDirectory(const QString &folder) { m_stateDirectory = folder; }
    QString socketPath() const { return m_run.filePath(QString::fromLatin1(SocketName)); }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_run;
    QTemporaryDir m_state;
    QString m_stateDirectory;
    QProcess m_process;
};
