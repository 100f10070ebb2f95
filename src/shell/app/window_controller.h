// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include "shell/base/window_actions.h"

class QQmlEngine;

// How a window id is made: a QML type whose root is a hidden Window, and the
// initial (required) properties it is created with.
struct SceneEntry
{
    QString module;
    QString type;
    // Asked at creation, so the view models may be made late.
    std::function<QVariantMap()> properties;
    // The window's own icon; null for the app's default.
    QIcon icon;
    // Once closed for this long, the window is destroyed, giving back its
    // whole scene, and the next open makes it anew where the user left it;
    // its view model keeps the state. Negative: kept for the app's life.
    int releasedAfterClosedMs = -1;
};

// Owns the app's windows: one per id, made on first open and brought forward
// when opened again. A new window takes the size its content settles at,
// shortened to the screen's available area where it may be, and opens
// centred; it stays centred while its size changes until the user moves it.
// Closing hides a window; it keeps its state for the next open, but not its
// graphics resources (nor its scene, for a window registered so).
class WindowController final : public QObject, public WindowActions
{
    Q_OBJECT

public:
    explicit WindowController(QQmlEngine &engine, QObject *parent = nullptr);
    ~WindowController() override;

    // Replaces whatever was registered under id; a window already made stays.
    void registerScene(const QString &id, SceneEntry entry);

    void openWindow(const QString &id) override;
    void closeWindow(const QString &id) override;
    void quit() override;

    // The window made for id, null before its first open.
    QQuickWindow *window(const QString &id) const;

signals:
    void windowOpened(const QString &id);
    void quitRequested();

private:
    QQuickWindow *create(const QString &id, const SceneEntry &entry);
    void closed(const QString &id, QQuickWindow *window, int releaseAfterMs);
    // Destroys a window that stayed closed.
    void release(const QString &id, QQuickWindow *window);
    // Fits the window to its screen and centres it there.
    void place(QQuickWindow *window);
    void sizeChanged(QQuickWindow *window);
    // Brings the window's size within its minimum and maximum.
    void limitsChanged(QQuickWindow *window);

    QQmlEngine &m_engine;
    std::map<QString, SceneEntry> m_entries;
    std::map<QString, QPointer<QQuickWindow>> m_windows;
    // Where each window was last placed; one found elsewhere was moved by the user.
    std::map<QQuickWindow *, QPoint> m_placedAt;
    // Where a released window was, and whether the user had moved it there.
    struct Left
    {
        QRect geometry;
        bool moved = false;
    };
    std::map<QString, Left> m_left;
    bool m_placing = false;
    bool m_destroying = false;
};
