// SPDX-License-Identifier: MIT
#pragma once

#include "platform/audio_input.h"
#include "platform/linux/pulse_recording_streams.h"

// Some program records sound: a capture substream of a sound card runs
// (procAsoundRoot/card*/pcm*c/sub*/status), or the sound server has a
// recording stream taking sound. The server's streams come from its
// subscription, so asking never waits on its socket.
class SoundServerAudioInput final : public AudioInput
{
public:
    explicit SoundServerAudioInput(QString procAsoundRoot = QStringLiteral("/proc/asound"));

    bool isRunning() override;

    // Whether some capture substream under root is in state RUNNING.
    static bool captureRunning(const QString &procAsoundRoot);

private:
    QString m_procAsoundRoot;
    PulseRecordingStreams m_streams;
};
