// SPDX-License-Identifier: MIT
#include "platform/desktop/x11_window_state.h"

#include <vector>

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

// After Qt's headers: X11's macros (None, Bool, Status) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Does nothing unless Qt runs on X11: without the X11 native interface there is no display to talk
// to.
void setSkipsTaskbar(QWindow &window, bool skips)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    ::Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    // winId() gives the native window, and makes it first if the window has none yet.
    const ::Window id = window.winId();
    // With False, XInternAtom creates any of these atoms the server does not know yet, so each
    // name always yields an atom.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
    // The states already there (Qt's own) stay.
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        // Xlib hands format-32 items over as longs, the same size as Atom, so the data can be read
        // as an Atom array.
        if (format == 32) {
            const auto *present = reinterpret_cast<const Atom *>(data);
            for (unsigned long i = 0; i < count; ++i) {
                // The two skip atoms are dropped here so that they appear at most once after the
                // append below, and are gone entirely when skips is false.
                if (present[i] != skipTaskbar && present[i] != skipPager)
                    atoms.push_back(present[i]);
            }
        }
        XFree(data);
    }
    if (skips) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    // PropModeReplace writes the whole list back: the kept states, plus the two skip states when
    // skipping.
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(atoms.data()),
                    int(atoms.size()));
    // Sends the request now instead of leaving it in Xlib's buffer until a later call.
    XFlush(display);
}
