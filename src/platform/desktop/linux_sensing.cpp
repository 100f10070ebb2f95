// SPDX-License-Identifier: MIT
#include "platform/desktop/linux_sensing.h"

#include <QDBusConnection>

#include "platform/desktop/login1_session_events.h"
#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/session_idle_clock.h"
#include "platform/desktop/sound_server_audio_input.h"
#include "platform/desktop/video_device_camera_input.h"

LinuxSensing LinuxSensing::make(const Clock &clock)
{
    LinuxSensing sensing;
    // One connection to PipeWire serves both checks.
    const auto pipeWire = std::make_shared<PipeWireSensorStreams>();
    sensing.audioInput = std::make_unique<SoundServerAudioInput>(QStringLiteral("/proc/asound"), pipeWire);
    sensing.cameraInput =
        std::make_unique<VideoDeviceCameraInput>(QStringLiteral("/proc"), QStringLiteral("/dev"), pipeWire);
    // The idle clock gets both buses and the X display name, which is empty when DISPLAY is unset.
    sensing.idleClock = std::make_unique<SessionIdleClock>(
        clock, QDBusConnection::sessionBus(), QDBusConnection::systemBus(), qEnvironmentVariable("DISPLAY"));
    // The session events look up the session named by XDG_SESSION_ID, which is an empty string
    // when the variable is unset.
    sensing.sessionEvents = std::make_unique<Login1SessionEvents>(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(), qEnvironmentVariable("XDG_SESSION_ID"));
    return sensing;
}
