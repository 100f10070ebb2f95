// SPDX-License-Identifier: MIT
#include "core/notify/in_process_notifications.h"

InProcessNotifications &InProcessNotifications::shared()
{
    // Built on first call; C++ makes that construction thread-safe, and all callers share the one
    // instance.
    static InProcessNotifications instance;
    return instance;
}
