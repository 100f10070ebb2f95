// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QProcess>
#include <QTemporaryDir>

#include "support/server_process.h"

// A PipeWire server of our own, headless, without a session manager or a
// bus, in a private runtime folder. It has a driver, an audio source
// "fakemic" to record from and a sink "fakespeaker" whose monitor ports
// record what is played. Points this process's runtime folders at its own
// meanwhile, so every client of this process and its children finds it.
class PipeWireServer
{
public:
    static constexpr char MicName[] = "fakemic";
    static constexpr char SpeakerName[] = "fakespeaker";
    static constexpr char CameraName[] = "fakecam";

    PipeWireServer();
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer &) = delete;
    PipeWireServer &operator=(const PipeWireServer &) = delete;

    // Starts the server (again, after stop()); false when it did not come up
    // or a program the tests need is missing.
    bool start();
    void stop();
    QString runtimeDir() const { return m_runtime.path(); }
    // Why start() failed.
    QString errors() const { return m_errors; }

private:
    QTemporaryDir m_runtime;
    ScopedEnvironmentVariable m_runtimeDirVariable;
    ScopedEnvironmentVariable m_pipeWireRuntimeDirVariable;
    QProcess m_server;
    QString m_errors;
};

// A client program of the server, for the life of the object.
class PipeWireClient
{
public:
    PipeWireClient(const QString &program, const QStringList &arguments);
    ~PipeWireClient();
    PipeWireClient(const PipeWireClient &) = delete;
    PipeWireClient &operator=(const PipeWireClient &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    void stop();

    // A camera: a live test picture offered as a video source node.
    static std::unique_ptr<PipeWireClient> camera();
    // A program capturing the camera into nothing, as stream node `name`;
    // clientProperties and streamProperties are what it claims of itself and
    // of its stream ("key=value,..."). program: GStreamer's launcher, or a
    // copy of it.
    static std::unique_ptr<PipeWireClient> viewer(const QString &name, const QString &clientProperties = {},
                                                  const QString &streamProperties = {},
                                                  const QString &program = QStringLiteral("gst-launch-1.0"));
    // A PipeWire-native recording into a file, as stream node `name`.
    static std::unique_ptr<PipeWireClient> recorder(const QString &name, const QString &file);

    // The canonical path of the program that runs the camera and viewers.
    static QString gstreamerExecutable();
    // The canonical path of the program that runs recorders.
    static QString recorderExecutable();

private:
    QProcess m_process;
};

// Links an output port to an input port ("node:port"), once both exist;
// false when they did not appear in time.
bool linkPorts(const QString &output, const QString &input);

// The camera and a program viewing it, linked.
struct CameraViewing
{
    std::unique_ptr<PipeWireClient> camera;
    std::unique_ptr<PipeWireClient> viewer;
    bool linked = false;
};
// Starts both, the viewer as stream node viewerName with the claims of
// PipeWireClient::viewer, and links them.
CameraViewing viewCamera(const QString &viewerName, const QString &clientProperties = {},
                         const QString &streamProperties = {});
