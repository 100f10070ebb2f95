// SPDX-License-Identifier: MIT
#pragma once

#include "platform/camera_input.h"
#include "platform/linux/video_device_holders.h"

// Some program holds a video device open; answered from the holders found at
// the last scan, which runs again whenever a device is opened or closed.
class VideoDeviceCameraInput final : public CameraInput
{
public:
    explicit VideoDeviceCameraInput(QString procRoot = QStringLiteral("/proc"),
                                    QString devRoot = QStringLiteral("/dev"));

    bool isRunning() override { return !m_holders.holders().isEmpty(); }

private:
    VideoDeviceHolders m_holders;
};
