// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/audio_input.h"
#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/pulse_recording_streams.h"

// Some program records sound: a capture substream of a sound card runs
// (procAsoundRoot/card*/pcm*c/sub*/status), the sound server has a
// recording stream taking sound, or PipeWire has a recording stream linked to
// a source. The servers' streams come from their subscriptions, so asking
// never waits on a socket.
class SoundServerAudioInput final : public AudioInput
{
public:
    // pipeWire may be shared with the camera input; none leaves PipeWire out.
    explicit SoundServerAudioInput(QString procAsoundRoot = QStringLiteral("/proc/asound"),
                                   std::shared_ptr<const PipeWireSensorStreams> pipeWire = nullptr);

    bool isRunning() override;

    // Whether some capture substream under root is in state RUNNING.
    static bool captureRunning(const QString &procAsoundRoot);

private:
    QString m_procAsoundRoot;
    PulseRecordingStreams m_streams;
    std::shared_ptr<const PipeWireSensorStreams> m_pipeWire;
};
