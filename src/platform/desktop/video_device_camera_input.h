// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/camera_input.h"
#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/video_device_holders.h"

// Some program holds a video device open, or PipeWire runs a camera for a
// stream; answered from the holders found at the last scan, which runs again
// whenever a device is opened or closed, and from PipeWire's registry.
class VideoDeviceCameraInput final : public CameraInput
{
public:
    // pipeWire may be shared with the audio input; none leaves PipeWire out.
    explicit VideoDeviceCameraInput(QString procRoot = QStringLiteral("/proc"),
                                    QString devRoot = QStringLiteral("/dev"),
                                    std::shared_ptr<const PipeWireSensorStreams> pipeWire = nullptr);

    bool isRunning() override
    {
        return !m_holders.holders().isEmpty() || (m_pipeWire && m_pipeWire->state().cameraRunning);
    }

private:
    VideoDeviceHolders m_holders;
    std::shared_ptr<const PipeWireSensorStreams> m_pipeWire;
};
