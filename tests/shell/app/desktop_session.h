// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

// A desktop of the test's own for the life of the object, started before the
// application object: an X server of the given size with no window manager;
// for a Wayland session, weston with an output of that size and the app as
// its Wayland-only client; or, for XWayland, weston inside the X server (its
// X11 backend gives XWayland's clients a seat) with the app as its X client.
// Points DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM at it.
class DesktopSession
{
public:
    enum class Kind {
        x11,
        wayland,
        xwayland,
    };

    DesktopSession(const QSize &screen, Kind kind);
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    bool isRunning() const { return !m_error.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool isWayland() const { return m_kind != Kind::x11; }
    // Whether the app may place its own windows: an X client may.
    bool placesWindows() const { return m_kind != Kind::wayland; }
    QString name() const;
    QSize screen() const { return m_screen; }

private:
    // Sets m_error when it does not come up.
    void startWeston(const QByteArray &backend, const QByteArray &tag);

    QSize m_screen;
    Kind m_kind;
    int m_xServer = -1;
    int m_compositor = -1;
    QByteArray m_runtimeDir;
    std::optional<QString> m_error;
};
