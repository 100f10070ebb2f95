// SPDX-License-Identifier: MIT
#include "shell/app/popover.h"

#include <ctime>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "platform/desktop/x11_window_state.h"
#include "platform/log.h"
#include "shell/app/popover_position.h"
#include "shell/app/window_placement.h"

namespace {

// A tray click that comes this soon after the popover lost the focus is the
// click that took it.
constexpr qint64 RefocusGraceMs = 300;

QObject *createFrom(QQmlEngine &engine, const QString &module, const QString &type, const QVariantMap &properties)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(module, type).toUtf8(),
                      QUrl(QStringLiteral("qrc:/kivimo/popover/%1.qml").arg(type)));
    // Qt 6.4 crashes on creating from a component that is not ready.
    QObject *made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    if (!made)
        qCWarning(lcApp) << "The popover's" << type << "could not be made:" << component.errorString();
    return made;
}

// This thread's own CPU time: unlike the wall clock, a loaded machine does
// not stretch it.
qint64 threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

Popover::Popover(QQmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

Popover::~Popover()
{
    // A window on its way out still reports losing the focus and being hidden.
    m_destroying = true;
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        m_window->removeEventFilter(this);
    }
    delete m_content.data();
    delete m_window.data();
}

bool Popover::ensureWindow()
{
    if (m_window)
        return true;
    // Made at the first show: a window, even a hidden one, brings up the
    // graphics stack, which an app that sits in the tray all day need not hold.
    QObject *made = createFrom(m_engine, QStringLiteral("Kivimo.ShellApp"), QStringLiteral("PopoverScene"), {});
    m_window = qobject_cast<QQuickWindow *>(made);
    if (!m_window) {
        delete made;
        return false;
    }
    setOrdinaryWindow(m_ordinary);
    m_window->installEventFilter(this);
    connect(m_window, &QWindow::activeChanged, this, &Popover::activeChanged);
    // Hidden, it gives its scene and graphics back until the next show.
    m_window->setPersistentGraphics(false);
    m_window->setPersistentSceneGraph(false);
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && !m_destroying)
            m_window->releaseResources();
    });
    if (m_content)
        m_window->setProperty("content", QVariant::fromValue(m_content.data()));
    return true;
}

bool Popover::setContent(const QString &module, const QString &type, const QVariantMap &properties)
{
    auto *item = qobject_cast<QQuickItem *>(createFrom(m_engine, module, type, properties));
    if (!item)
        return false;
    QQuickItem *previous = m_content;
    m_content = item;
    if (m_window)
        m_window->setProperty("content", QVariant::fromValue(item));
    delete previous;
    return true;
}

void Popover::setOrdinaryWindow(bool ordinary)
{
    m_ordinary = ordinary;
    if (!m_window)
        return;
    const Qt::WindowFlags flags = ordinary ? Qt::Window : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (m_window->flags() == flags)
        return;
    m_window->setFlags(flags);
    // X11's platform makes the window anew at its next show when staying on
    // top changes, which would lose the states set on it before then: made
    // anew here, while hidden, instead.
    if (!m_window->isVisible())
        m_window->destroy();
}

void Popover::show(const QRect &trayIcon)
{
    // From the click, the making of the window included.
    const bool waitsForFrame = !isVisible();
    if (waitsForFrame) {
        m_asked.start();
        m_askedCpuMs = threadCpuMs();
    }
    const bool made = !m_window;
    if (!ensureWindow())
        return;
    const qint64 madeMs = m_asked.elapsed();
    QScreen *screen = QGuiApplication::screenAt(trayIcon.center());
    if (!trayIcon.isValid() || !screen)
        screen = m_ordinary ? m_window->screen() : QGuiApplication::primaryScreen();
    // The content gives way (its live rows scroll) rather than run off the
    // screen it opens on.
    if (m_content && screen)
        m_content->setProperty("maximumHeight", popoverMaximumHeight(screen->availableGeometry()));
    settleWindowLayout(m_window);
    const qint64 settledMs = m_asked.elapsed();
    if (!m_ordinary && screen)
        m_window->setPosition(popoverPosition(trayIcon, m_window->size(), screen->availableGeometry()));
    if (waitsForFrame) {
        // Where a slow first frame spends its time: making the window (the
        // first time), laying it out, and the rest (the platform's window,
        // the scene graph, drawing) until the frame is on screen.
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this, made, madeMs, settledMs]() {
                qCDebug(lcApp).noquote()
                    << QStringLiteral(
                           "The popover's first frame came %1 ms after it was asked for, %2 ms of them on "
                           "the GUI thread (window %3 in %4 ms, laid out in %5 ms)")
                           .arg(m_asked.elapsed())
                           .arg(threadCpuMs() - m_askedCpuMs)
                           .arg(made ? QStringLiteral("made") : QStringLiteral("kept"))
                           .arg(madeMs)
                           .arg(settledMs - madeMs);
            },
            Qt::SingleShotConnection);
    }
    // A popup by the icon has no place in the taskbar (lxqt-panel lists
    // tool windows); as the app's one way in, the ordinary window does. The
    // window manager drops these states whenever the window is hidden.
    if (waitsForFrame)
        setSkipsTaskbar(*m_window, !m_ordinary);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void Popover::hide()
{
    if (m_window)
        m_window->hide();
}

void Popover::toggle(const QRect &trayIcon)
{
    const bool justLost = m_lostFocus.isValid() && m_lostFocus.elapsed() < RefocusGraceMs;
    if (isVisible())
        hide();
    else if (!justLost)
        show(trayIcon);
}

bool Popover::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && !m_ordinary && !m_offeringEscape && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The scene answers first: an open menu closes and the popover stays.
        // Only an Escape that nothing on screen takes hides the popover.
        m_offeringEscape = true;
        event->ignore();
        QCoreApplication::sendEvent(m_window, event);
        m_offeringEscape = false;
        if (!event->isAccepted())
            hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Popover::activeChanged()
{
    if (m_window->isActive()) {
        m_lostFocus.invalidate();
        return;
    }
    if (m_ordinary || !m_window->isVisible())
        return;
    m_lostFocus.start();
    hide();
}
