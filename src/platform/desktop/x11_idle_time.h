// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include <QString>

// The X server's input idle time through its screen-saver extension. Kept
// apart so that X11's macros (None, Bool, Status) never meet Qt's headers.
class X11IdleTime
{
public:
    // No value when the display cannot be opened or lacks the extension.
    static std::unique_ptr<X11IdleTime> open(const QString &display);
    ~X11IdleTime();
    X11IdleTime(const X11IdleTime &) = delete;
    X11IdleTime &operator=(const X11IdleTime &) = delete;

    std::optional<double> seconds();

    // Xlib's side of the connection, opaque here.
    struct Display;

private:
    explicit X11IdleTime(Display *display);

    Display *m_display;
};
