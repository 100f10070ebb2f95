// SPDX-License-Identifier: MIT
#include "shell/app/window_controller.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include "platform/freed_memory.h"
#include "platform/log.h"
#include "shell/app/window_placement.h"

WindowController::WindowController(QQmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

WindowController::~WindowController()
{
    // A window on its way out still reports being hidden.
    m_destroying = true;
    for (auto &[id, window] : m_windows) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
        delete window.data();
    }
}

void WindowController::registerScene(const QString &id, SceneEntry entry)
{
    m_entries.insert_or_assign(id, std::move(entry));
}

QQuickWindow *WindowController::window(const QString &id) const
{
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.data();
}

void WindowController::openWindow(const QString &id)
{
    QQuickWindow *shown = window(id);
    if (!shown) {
        const auto entry = m_entries.find(id);
        if (entry == m_entries.end()) {
            qCWarning(lcApp) << "No window with id" << id;
            return;
        }
        shown = create(id, entry->second);
        if (!shown)
            return;
        m_windows.insert_or_assign(id, shown);
        settleWindowLayout(shown);
        const auto left = m_left.find(id);
        if (left == m_left.end()) {
            place(shown);
        } else {
            shown->resize(left->second.geometry.size());
            if (left->second.moved)
                shown->setPosition(left->second.geometry.topLeft());
            else
                place(shown);
            m_left.erase(left);
        }
    }
    shown->show();
    shown->raise();
    shown->requestActivate();
    emit windowOpened(id);
}

void WindowController::closeWindow(const QString &id)
{
    if (QQuickWindow *shown = window(id))
        shown->hide();
}

void WindowController::quit()
{
    emit quitRequested();
}

void WindowController::place(QQuickWindow *window)
{
    if (m_placing)
        return;
    m_placing = true;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize fitted = fittedWindowSize(window->size(), window->minimumSize(), area);
        if (fitted != window->size())
            window->resize(fitted);
        const QPoint position = centredWindowPosition(window->size(), area);
        window->setPosition(position);
        m_placedAt.insert_or_assign(window, position);
    }
    m_placing = false;
}

void WindowController::limitsChanged(QQuickWindow *window)
{
    const QSize minimum = window->minimumSize();
    const QSize maximum = window->maximumSize();
    if (minimum.width() > maximum.width() || minimum.height() > maximum.height())
        return;
    const QSize bounded = window->size().expandedTo(minimum).boundedTo(maximum);
    if (bounded != window->size())
        window->resize(bounded);
}

void WindowController::sizeChanged(QQuickWindow *window)
{
    const auto placed = m_placedAt.find(window);
    if (placed != m_placedAt.end() && placed->second == window->position())
        place(window);
}

QQuickWindow *WindowController::create(const QString &id, const SceneEntry &entry)
{
    QQmlComponent component(&m_engine);
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(entry.module, entry.type).toUtf8(),
                      QUrl(QStringLiteral("qrc:/kivimo/window/%1.qml").arg(id)));
    // Qt 6.4 crashes on creating from a component that is not ready.
    const QVariantMap properties = entry.properties ? entry.properties() : QVariantMap{};
    QObject *made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto *created = qobject_cast<QQuickWindow *>(made);
    if (!created) {
        qCWarning(lcApp) << "The window" << id << "could not be made:" << component.errorString();
        delete made;
        return nullptr;
    }
    if (!entry.icon.isNull())
        created->setIcon(entry.icon);
    connect(created, &QWindow::widthChanged, this, [this, created]() { sizeChanged(created); });
    connect(created, &QWindow::heightChanged, this, [this, created]() { sizeChanged(created); });
    connect(created, &QObject::destroyed, this, [this, created]() { m_placedAt.erase(created); });
    // A window sized to its content sets its size and its limits from the
    // same value, size first. Wayland's platform holds a new size to the
    // limits it knows at that moment, the old ones, so the window would lag
    // one change behind its content: once all of them are in, the size is
    // brought within the new limits.
    for (const auto limit : {&QWindow::minimumWidthChanged, &QWindow::minimumHeightChanged,
                             &QWindow::maximumWidthChanged, &QWindow::maximumHeightChanged})
        connect(
            created, limit, this, [this, created]() { limitsChanged(created); }, Qt::QueuedConnection);
    // The app sits in the tray all day: a hidden window gives its scene and
    // graphics back, and rebuilds them when shown again.
    created->setPersistentGraphics(false);
    created->setPersistentSceneGraph(false);
    connect(created, &QWindow::visibleChanged, this,
            [this, id, created, releaseAfterMs = entry.releasedAfterClosedMs](bool visible) {
                if (!visible && !m_destroying)
                    closed(id, created, releaseAfterMs);
            });
    return created;
}

void WindowController::closed(const QString &id, QQuickWindow *window, int releaseAfterMs)
{
    window->releaseResources();
    if (releaseAfterMs < 0)
        return;
    QPointer<QQuickWindow> held(window);
    QTimer::singleShot(releaseAfterMs, this, [this, id, held]() {
        if (held && !held->isVisible())
            release(id, held);
    });
}

void WindowController::release(const QString &id, QQuickWindow *window)
{
    const auto placed = m_placedAt.find(window);
    m_left.insert_or_assign(
        id, Left{window->geometry(), placed == m_placedAt.end() || placed->second != window->position()});
    m_windows.erase(id);
    m_placedAt.erase(window);
    disconnect(window, nullptr, this, nullptr);
    delete window;
    // Its script objects and the types its scene was made of, now unused,
    // go with it, and the heap pages it leaves free go back to the system:
    // the allocator keeps them otherwise, and the app sits in the tray all day.
    QTimer::singleShot(0, &m_engine, [engine = &m_engine]() {
        engine->collectGarbage();
        engine->trimComponentCache();
        giveBackFreedMemory();
    });
}
