// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>

#include <QList>
#include <QObject>
#include <QTimer>

struct pa_context;
struct pa_threaded_mainloop;

// One recording stream of the sound server that is taking sound now: not
// corked, and on a source that is not the monitor of a sink.
struct RecordingStream
{
    quint32 index = 0;
    // What the client says of itself (application.process.id): a claim only.
    std::optional<pid_t> claimedPid;
    // What the server itself knows of the client (PipeWire's pipewire.sec.pid).
    std::optional<pid_t> serverPid;
};

// The recording streams of the sound server (PulseAudio, or PipeWire's pulse
// server), kept up to date from the server's subscription events so that
// reading them never waits on the server's socket. Reconnects whenever the
// server goes away, until it is back.
class PulseRecordingStreams final : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReconnectIntervalMs = 1000;

    explicit PulseRecordingStreams(QObject *parent = nullptr);
    ~PulseRecordingStreams() override;
    PulseRecordingStreams(const PulseRecordingStreams &) = delete;
    PulseRecordingStreams &operator=(const PulseRecordingStreams &) = delete;

    const QList<RecordingStream> &recordings() const { return m_recordings; }
    bool isConnected() const { return m_connected; }
    // The file system path of the server's socket, once connected.
    QString socketPath() const { return m_socketPath; }

signals:
    void changed();
    void connectedChanged(bool connected);

private:
    struct Loop;

    void connectToServer();
    void apply(QList<RecordingStream> recordings);
    void applyConnection(bool connected, const QString &socketPath);

    Loop *m_loop = nullptr;
    QTimer m_reconnect;
    QList<RecordingStream> m_recordings;
    bool m_connected = false;
    bool m_toldUnreachable = false;
    QString m_socketPath;
};
