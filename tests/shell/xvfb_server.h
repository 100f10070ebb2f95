// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QRect>

// An X server of our own with no window manager, for the life of the object.
// Points DISPLAY at it meanwhile.
class XvfbServer
{
public:
    // screen: "WxH".
    explicit XvfbServer(const QString &screen = QStringLiteral("1280x1024"));
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N"
    QString display() const { return m_display; }
    // Whether a mapped window has exactly this title (by xdotool).
    bool showsWindowTitled(const QString &title) const;
    // Where the mapped window of exactly this title is; invalid when none is.
    QRect windowGeometry(const QString &title) const;

private:
    QProcess m_server;
    QString m_display;
    QByteArray m_previousDisplay;
};
