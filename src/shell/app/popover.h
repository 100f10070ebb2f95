// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QVariantMap>

class QQmlEngine;

// The tray's popover window (PopoverScene): placed by the tray icon, gone
// when it loses the focus or on an Escape its scene leaves (an open menu
// takes the first). The window is made at its first show and gives back its
// graphics while hidden. Without a tray it is an ordinary window instead, so
// the app is never invisible.
class Popover final : public QObject
{
    Q_OBJECT

public:
    static constexpr int WidthPixels = 420;

    explicit Popover(QQmlEngine &engine, QObject *parent = nullptr);
    ~Popover() override;

    // Puts an item of module/type, made with these initial properties, into
    // the popover in place of its header; false when it cannot be made.
    bool setContent(const QString &module, const QString &type, const QVariantMap &properties);

    // Framed, and kept open when it loses the focus.
    void setOrdinaryWindow(bool ordinary);
    bool isOrdinaryWindow() const { return m_ordinary; }

    // Shows it by the tray icon (an invalid rectangle when the tray gives no
    // geometry) and gives it the focus.
    void show(const QRect &trayIcon);
    void hide();
    // What a click on the tray icon does.
    void toggle(const QRect &trayIcon);
    bool isVisible() const;

    // Null before the first show, and when PopoverScene could not be made.
    QQuickWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ensureWindow();
    void activeChanged();

    QQmlEngine &m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    bool m_ordinary = false;
    bool m_destroying = false;
    // An Escape on its way through the scene before it may hide the popover.
    bool m_offeringEscape = false;
    // A click on the tray icon first takes the focus from the popover; that
    // click must not open it again.
    QElapsedTimer m_lostFocus;
    // Since the show that waits for its first frame.
    QElapsedTimer m_asked;
    qint64 m_askedCpuMs = 0;
};
