// SPDX-License-Identifier: MIT
#include "core/in_process_notifications.h"

// Returns the one instance, built on first call and kept until exit.
InProcessNotifications &InProcessNotifications::shared()
{
    static InProcessNotifications instance;
    return instance;
}
