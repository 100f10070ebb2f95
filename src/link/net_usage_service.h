// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// The one request the app may send to the network daemon, as the payload of
// one frame. The daemon answers with one frame holding the usage JSON, or an
// empty frame when encoding failed.
inline constexpr char TakeUsageRequest[] = "takeUsage";

class NetUsageService
{
public:
    virtual ~NetUsageService() = default;

    // Hands over the counts gathered since the previous call, exactly once.
    virtual QByteArray takeUsage() = 0;
};
