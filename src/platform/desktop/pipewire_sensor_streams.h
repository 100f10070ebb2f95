// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include "platform/desktop/pipewire_graph.h"

// The streams that take from a camera or a microphone through PipeWire, kept
// up to date from the server's registry on PipeWire's own thread, so reading
// them never waits on its socket. Connects again whenever the server goes
// away, until it is back; says once that it is absent.
class PipeWireSensorStreams final : public QObject
{
    Q_OBJECT

public:
    // Waits between attempts to reach an absent server, doubling from the
    // first to the last.
    static constexpr int FirstRetryMs = 250;
    static constexpr int LastRetryMs = 4000;

    explicit PipeWireSensorStreams(QObject *parent = nullptr);
    ~PipeWireSensorStreams() override;
    PipeWireSensorStreams(const PipeWireSensorStreams &) = delete;
    PipeWireSensorStreams &operator=(const PipeWireSensorStreams &) = delete;

    const PipeWireSensorState &state() const { return m_state; }
    // Whether the server answered and has not gone away since.
    bool isConnected() const { return m_connected; }
    // Where the server listens, as this process's environment names it;
    // empty when it names no place.
    const QString &socketPath() const { return m_socketPath; }

signals:
    void changed();
    void connectedChanged(bool connected);

private:
    struct Loop;

    void apply(PipeWireSensorState state);
    void applyConnection(bool connected);

    Loop *m_loop = nullptr;
    QString m_socketPath;
    PipeWireSensorState m_state;
    bool m_connected = false;
    bool m_toldAbsent = false;
};
