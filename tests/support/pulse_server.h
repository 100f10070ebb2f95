// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include "support/server_process.h"

// A PulseAudio server of our own, headless, in a private runtime folder,
// with a null source "fakemic" to record from and a null sink whose monitor
// "fakespeaker.monitor" records what is played. Points XDG_RUNTIME_DIR at its
// folder meanwhile, so every client of this process and its children finds it.
class PulseServer
{
public:
    static constexpr char MicName[] = "fakemic";
    static constexpr char MonitorName[] = "fakespeaker.monitor";

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // Starts the server (again, after stop()); false when it did not come up.
    bool start();
    void stop();
    bool isRunning() const { return m_server.state() == QProcess::Running; }
    QString runtimeDir() const { return m_runtime.path(); }
    // Why start() failed: the server's own words.
    QString errors() const { return m_errors; }

private:
    QTemporaryDir m_runtime;
    ScopedEnvironmentVariable m_runtimeDirVariable;
    QProcess m_server;
    QString m_errors;
};

// A recording client (parecord) of the server, for the life of the object.
class Recorder
{
public:
    // extraProperties: what the client claims of itself (PULSE_PROP).
    explicit Recorder(const QString &device, const QString &extraProperties = {});
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    void stop();

    // The canonical path of parecord's executable, as /proc names it.
    static QString executable();

private:
    QProcess m_process;
};
