// SPDX-License-Identifier: MIT
#pragma once

class QWindow;

// Keeps an X11 window out of the taskbar and the pager, or lets it back in,
// through its _NET_WM_STATE. Read by the window manager when the window is
// mapped, so it is set while the window is hidden; Qt keeps these states
// when it adds its own. Does nothing on another platform.
void setSkipsTaskbar(QWindow &window, bool skips);
