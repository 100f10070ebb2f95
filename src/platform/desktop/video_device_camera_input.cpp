// SPDX-License-Identifier: MIT
#include "platform/desktop/video_device_camera_input.h"

// Building VideoDeviceHolders here starts its inotify watches, timers and first scan, so isRunning
// has an answer as soon as this object exists.
VideoDeviceCameraInput::VideoDeviceCameraInput(QString procRoot, QString devRoot,
                                               std::shared_ptr<const PipeWireSensorStreams> pipeWire)
    : m_holders(std::move(procRoot), std::move(devRoot))
    , m_pipeWire(std::move(pipeWire))
{
}
