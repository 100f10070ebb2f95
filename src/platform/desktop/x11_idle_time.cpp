// SPDX-License-Identifier: MIT
#include "platform/desktop/x11_idle_time.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

struct X11IdleTime::Display
{
    ::Display *connection = nullptr;
    XScreenSaverInfo *info = nullptr;
    bool broken = false;
};

namespace {

// Xlib ends the whole program when a connection breaks (the X server went
// away) unless told otherwise; here it only means no more readings.
void markBroken(::Display *, void *data)
{
    static_cast<X11IdleTime::Display *>(data)->broken = true;
}

// Xlib's default report of a broken connection ends the program itself,
// before the handler above is asked.
int ignoreBrokenConnection(::Display *)
{
    return 0;
}

} // namespace

std::unique_ptr<X11IdleTime> X11IdleTime::open(const QString &display)
{
    if (display.isEmpty())
        return nullptr;
    ::Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    XScreenSaverInfo *info = nullptr;
    if (XScreenSaverQueryExtension(connection, &eventBase, &errorBase))
        info = XScreenSaverAllocInfo();
    if (!info) {
        XCloseDisplay(connection);
        return nullptr;
    }
    auto *opened = new Display{connection, info};
    XSetIOErrorHandler(ignoreBrokenConnection);
    XSetIOErrorExitHandler(connection, markBroken, opened);
    return std::unique_ptr<X11IdleTime>(new X11IdleTime(opened));
}

X11IdleTime::X11IdleTime(Display *display)
    : m_display(display)
{
}

X11IdleTime::~X11IdleTime()
{
    XFree(m_display->info);
    XCloseDisplay(m_display->connection);
    delete m_display;
}

std::optional<double> X11IdleTime::seconds()
{
    if (m_display->broken
        || !XScreenSaverQueryInfo(m_display->connection, DefaultRootWindow(m_display->connection), m_display->info)
        || m_display->broken)
        return std::nullopt;
    return static_cast<double>(m_display->info->idle) / 1000.0;
}
