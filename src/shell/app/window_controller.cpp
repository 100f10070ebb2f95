// SPDX-License-Identifier: MIT
#include "shell/app/window_controller.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include "platform/log.h"

WindowController::WindowController(QQmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

WindowController::~WindowController()
{
    for (auto &[id, window] : m_windows)
        delete window.data();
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
        // First placed at the centre of the screen it opens on.
        const QRect area = (shown->screen() ? shown->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        shown->setPosition(area.center() - QPoint(shown->width() / 2, shown->height() / 2));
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
    return created;
}
