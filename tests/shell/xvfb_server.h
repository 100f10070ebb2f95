// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>

// An X server of our own with no window manager, for the life of the object.
// Points DISPLAY at it meanwhile.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N"
    QString display() const { return m_display; }
    // Whether a mapped window has exactly this title (by xdotool).
    bool showsWindowTitled(const QString &title) const;

private:
    QProcess m_server;
    QString m_display;
    QByteArray m_previousDisplay;
};
