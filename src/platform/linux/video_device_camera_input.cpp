// SPDX-License-Identifier: MIT
#include "platform/linux/video_device_camera_input.h"

// Both roots pass straight to the holders scanner.
VideoDeviceCameraInput::VideoDeviceCameraInput(QString procRoot, QString devRoot)
    : m_holders(std::move(procRoot), std::move(devRoot))
{
}
