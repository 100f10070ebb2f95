// SPDX-License-Identifier: MIT
#include "shell/app/status_notifier_item.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

#include "platform/log.h"

// Writes a (width, height, bytes) structure; the order must match the reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon)
{
    StatusNotifierPixmaps pixmaps;
    for (const QSize &size : icon.availableSizes()) {
        // Each size the icon holds becomes one picture, converted to ARGB32 so every pixel is one
        // 32-bit word.
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel; the cast comes before the multiplication so the product is not
        // computed in int.
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps << pixmap;
    }
    return pixmaps;
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem &item)
    : m_item(item)
{
}

QString StatusNotifierItemAdaptor::id() const
{
    return m_item.id();
}

QString StatusNotifierItemAdaptor::title() const
{
    return m_item.id();
}

QString StatusNotifierItemAdaptor::iconThemePath() const
{
    return m_item.iconThemePath();
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_item.iconName();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item.pixmaps();
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    // An empty string is not a valid object path, so this fixed path is sent when no menu was set.
    return QDBusObjectPath(m_item.menuPath().isEmpty() ? QStringLiteral("/NO_DBUSMENU") : m_item.menuPath());
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // Only the title part of the tool tip is filled; its icon name, pictures and body text stay
    // empty.
    return {QString(), {}, m_item.toolTip(), QString()};
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    // Hosts that do not know where the click was say 0, 0.
    emit m_item.activated(x == 0 && y == 0 ? QPoint() : QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    // A secondary click does what a primary one does, with the same rule for a point of 0, 0.
    Activate(x, y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    // The same 0, 0 rule as Activate: the receiver then falls back to the pointer's position.
    emit m_item.contextMenuRequested(x == 0 && y == 0 ? QPoint() : QPoint(x, y));
}

StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, const QString &id, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_id(id)
    , m_adaptor(*this)
{
    // QtDBus can only marshal these types once they are registered, which is done before start()
    // can put the adaptor's properties on the bus.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Only start() puts the object on the bus, so there is nothing to take back otherwise.
    if (m_started)
        m_bus.unregisterObject(QString::fromLatin1(ItemPath));
}

void StatusNotifierItem::start()
{
    // Runs at most once; without a bus the item is never registered and isRegistered() stays
    // false.
    if (m_started || !m_bus.isConnected())
        return;
    m_started = true;
    m_serviceName = m_bus.baseService();
    // A failed registration still leaves m_started set, so start() does not try again.
    if (!m_bus.registerObject(QString::fromLatin1(ItemPath), &m_adaptor,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties)) {
        qCWarning(lcApp) << "The tray item could not be put on the session bus:" << m_bus.lastError().message();
        return;
    }
    const QString watcher = QString::fromLatin1(WatcherService);
    // A panel that starts after the app, or starts again, gets the item then.
    m_watcher = new QDBusServiceWatcher(
        watcher, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this]() {
        // Answers to registrations sent before the watcher left are from then on ignored.
        ++m_generation;
        setRegistered(false);
    });

    // The service watcher only reports later changes, so this asks once whether a watcher is
    // already on the bus at the start.
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << watcher;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<bool> reply = *answer;
        // On an error or no owner, registration waits for serviceRegistered.
        if (!reply.isError() && reply.value())
            registerWithWatcher();
    });
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage add = QDBusMessage::createMethodCall(
        QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath), QString::fromLatin1(WatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    add << m_serviceName;
    // A registration sent at generation 0 whose answer arrives after the watcher left, with
    // m_generation now 1, is dropped here.
    const int generation = m_generation;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(add), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        if (generation != m_generation)
            return;
        if (answer->isError()) {
            qCWarning(lcApp) << "The tray did not take the item:" << answer->error().message();
            return;
        }
        setRegistered(true);
    });
}

void StatusNotifierItem::setRegistered(bool registered)
{
    // Emits registeredChanged only on a real change, so repeated answers or leavings are quiet.
    if (registered == m_registered)
        return;
    m_registered = registered;
    emit registeredChanged(registered);
}

void StatusNotifierItem::setIcon(const QString &iconName, const QIcon &pixmaps)
{
    m_iconName = iconName;
    m_pixmaps = statusNotifierPixmaps(pixmaps);
    // NewIcon goes out on every call, with no comparison to the previous icon, so hosts read both
    // again.
    emit m_adaptor.NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    // An unchanged text sends no NewToolTip, so redrawing with the same label costs hosts nothing.
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    emit m_adaptor.NewToolTip();
}
