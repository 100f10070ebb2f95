// SPDX-License-Identifier: MIT
#include "shell/app/dbus_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QActionEvent>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "platform/log.h"

// Writes the (id, properties, children) structure. Each child is wrapped in a variant, so the
// array's elements are variants and nested children go through this same operator. That depends on
// the registration of the type done in the exporter's constructor.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Each child is read back out of its variant with qdbus_cast, recursing the same way. The children
// are cleared first, so a reused item holds only what the message carried.
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children << qdbus_cast<DBusMenuLayoutItem>(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Id plus property map as one structure: the element of GetGroupProperties' answer and of
// ItemsPropertiesUpdated.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// Id plus a list of property names, kept in the same field order on both sides.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

// Writer and reader must keep the same field order: id, event name, data, timestamp.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// Turns Qt mnemonic markup into the D-Bus menu form, where '_' marks the access key, so a literal
// underscore must be doubled. Example: "Save && _Quit &Now" becomes "Save & __Quit _Now": "&&"
// becomes "&", "_" becomes "__" and "&N" becomes "_N".
QString dbusMenuLabel(const QString &text)
{
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&')) {
            // "&&" is a literal "&"; "&x" marks x; a lone "&" at the end stays.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                // Skips the second '&' so it is not read again as a marker.
                ++i;
            } else if (i + 1 < text.size()) {
                label += QLatin1Char('_');
            } else {
                label += QLatin1Char('&');
            }
        } else {
            label += c;
        }
    }
    return label;
}

namespace {

// Error name sent back to a bus caller for an unknown entry id or property name.
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// Only the properties the host asked for; all of them when it named none.
QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    // Names the menu does not have are dropped without an error; the result holds only the
    // properties that were both asked for and present.
    for (const QString &name : names) {
        const auto found = properties.constFind(name);
        if (found != properties.constEnd())
            kept.insert(name, found.value());
    }
    return kept;
}

} // namespace

// Keeps a reference to the exporter, which holds this adaptor as a member, so the exporter lives
// as long as the adaptor.
DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter &exporter)
    : m_exporter(exporter)
{
}

// Read on every query, so it follows the application's current layout direction.
QString DBusMenuAdaptor::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

// For an unknown parent, a bus caller gets an InvalidArgs error and the answer is revision 0.
// Filtering touches only the parent and its direct children, because a flat layout has nothing
// deeper.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuLayoutItem &layout)
{
    if (!m_exporter.contains(parentId)) {
        unknownId(parentId);
        return 0;
    }
    layout = m_exporter.layout(parentId, recursionDepth);
    layout.properties = filtered(layout.properties, propertyNames);
    for (DBusMenuLayoutItem &child : layout.children)
        child.properties = filtered(child.properties, propertyNames);
    // The revision lets the host match this layout against the numbers sent with LayoutUpdated.
    return m_exporter.revision();
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    DBusMenuItemPropertiesList answer;
    for (const int id : ids) {
        // Entries gone since the host's last layout are left out.
        if (m_exporter.contains(id))
            answer << DBusMenuItemProperties{id, filtered(m_exporter.properties(id), propertyNames)};
    }
    return answer;
}

// On failure the return value is a placeholder 0 variant; a bus caller sees the error reply
// instead.
QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name)
{
    if (!m_exporter.contains(id)) {
        unknownId(id);
        return QDBusVariant(QVariant(0));
    }
    const QVariantMap properties = m_exporter.properties(id);
    const auto found = properties.constFind(name);
    if (found == properties.constEnd()) {
        // sendErrorReply applies only while serving a bus call; a direct call just gets the
        // placeholder.
        if (calledFromDBus())
            sendErrorReply(InvalidArgs, QStringLiteral("menu entry %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(found.value());
}

// The event data and timestamp are ignored. Only "clicked" on a known entry has any effect.
void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (!m_exporter.contains(id)) {
        unknownId(id);
        return;
    }
    // "opened", "closed" and "hovered" ask nothing of a flat menu.
    if (eventId == QLatin1String("clicked"))
        m_exporter.click(id);
}

// Known entries still act even when others in the same group are unknown; the unknown ids come
// back in the result.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        if (!m_exporter.contains(event.id))
            idErrors << event.id;
        else if (event.eventId == QLatin1String("clicked"))
            m_exporter.click(event.id);
    }
    // Every event named an unknown entry: the call as a whole failed.
    if (!events.isEmpty() && idErrors.size() == events.size() && calledFromDBus())
        sendErrorReply(InvalidArgs, QStringLiteral("no menu entry for any event"));
    return idErrors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    if (!m_exporter.contains(id))
        unknownId(id);
    // The menu is always current: the host never needs to read it again.
    return false;
}

// Never reports an entry as needing an update. Unknown ids are appended to idErrors without
// clearing what it already holds.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (const int id : ids) {
        if (!m_exporter.contains(id))
            idErrors << id;
    }
    return {};
}

// Outside a bus call, an unknown id is ignored without any report.
void DBusMenuAdaptor::unknownId(int id)
{
    if (calledFromDBus())
        sendErrorReply(InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
}

// All the D-Bus types are registered before any marshalling can happen. The menu's current actions
// then get ids in menu order, and the event filter keeps the ids in step from then on.
DBusMenuExporter::DBusMenuExporter(const QDBusConnection &bus, QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_menu(menu)
    , m_adaptor(*this)
{
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    qDBusRegisterMetaType<QList<int>>();
    // The adaptor's signatures name the lists by these names.
    qRegisterMetaType<DBusMenuItemPropertiesList>("DBusMenuItemPropertiesList");
    qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
    // Numbers the existing actions; later actions get an id when ActionAdded arrives.
    for (QAction *action : m_menu.actions())
        idOf(action);
    m_menu.installEventFilter(this);
}

// Unregisters only when start succeeded, so a failed or skipped start leaves the bus untouched.
DBusMenuExporter::~DBusMenuExporter()
{
    if (m_started)
        m_bus.unregisterObject(QString::fromLatin1(MenuPath));
}

// Calling it again after success does nothing. It fails when the bus is down or the path cannot be
// registered, and it may be retried later.
bool DBusMenuExporter::start()
{
    if (m_started)
        return true;
    if (!m_bus.isConnected())
        return false;
    if (!m_bus.registerObject(QString::fromLatin1(MenuPath), &m_adaptor,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties)) {
        qCWarning(lcApp) << "The tray menu could not be put on the session bus:" << m_bus.lastError().message();
        return false;
    }
    m_started = true;
    return true;
}

// Ids are never reused: a removed action loses its map entry while m_nextId keeps counting, so a
// stale id from the host resolves to no action.
int DBusMenuExporter::idOf(QAction *action)
{
    const auto found = m_ids.constFind(action);
    if (found != m_ids.constEnd())
        return found.value();
    const int id = m_nextId++;
    m_ids.insert(action, id);
    return id;
}

// Linear search over the actions the menu holds now; an id whose action has left the menu gives
// null.
QAction *DBusMenuExporter::action(int id) const
{
    for (QAction *action : m_menu.actions()) {
        if (m_ids.value(action) == id)
            return action;
    }
    return nullptr;
}

// Id 0 is the root, which only says its children show as a submenu. For an entry, only non-default
// values are set: "enabled" and "visible" appear only when false. An unknown id gives an empty
// map.
QVariantMap DBusMenuExporter::properties(int id) const
{
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }
    const QAction *entry = action(id);
    if (!entry)
        return properties;
    if (entry->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusMenuLabel(entry->text()));
        if (!entry->isEnabled())
            properties.insert(QStringLiteral("enabled"), false);
        // An exclusive action group shows as radio items; a toggle-state of 1 means checked and 0
        // unchecked.
        if (entry->isCheckable()) {
            properties.insert(QStringLiteral("toggle-type"),
                              entry->actionGroup() && entry->actionGroup()->isExclusive()
                                  ? QStringLiteral("radio")
                                  : QStringLiteral("checkmark"));
            properties.insert(QStringLiteral("toggle-state"), entry->isChecked() ? 1 : 0);
        }
    }
    // Applies to separators too, which carry no label but can be hidden.
    if (!entry->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    return properties;
}

// Every nonzero depth gives the same answer, the root with its entries. A parent other than 0
// always comes back without children.
DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth) const
{
    DBusMenuLayoutItem item{parentId, properties(parentId), {}};
    // Entries of a flat menu have no children; depth 0 asks for the parent alone.
    if (parentId != 0 || depth == 0)
        return item;
    for (QAction *entry : m_menu.actions())
        item.children << DBusMenuLayoutItem{m_ids.value(entry), properties(m_ids.value(entry)), {}};
    return item;
}

// Disabled, hidden and separator entries ignore clicks, so a host acting on an out-of-date layout
// changes nothing.
void DBusMenuExporter::click(int id)
{
    QPointer<QAction> entry = action(id);
    if (!entry || !entry->isEnabled() || !entry->isVisible() || entry->isSeparator())
        return;
    // The host gets its answer first: an entry may end the app.
    QTimer::singleShot(0, this, [entry]() {
        if (entry)
            entry->trigger();
    });
}

// An added action gets its id at once so the next layout can name it, and a removed one loses its
// id. Every change is batched through scheduleUpdate. The base answer is returned, so the menu
// still receives every event.
bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_menu) {
        switch (event->type()) {
        case QEvent::ActionAdded:
            idOf(static_cast<QActionEvent *>(event)->action());
            m_layoutChanged = true;
            scheduleUpdate();
            break;
        case QEvent::ActionRemoved:
            m_ids.remove(static_cast<QActionEvent *>(event)->action());
            m_layoutChanged = true;
            scheduleUpdate();
            break;
        case QEvent::ActionChanged:
            // Going through idOf also gives an id to a changed action that has none yet.
            m_changed.insert(idOf(static_cast<QActionEvent *>(event)->action()));
            scheduleUpdate();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    // Many changes in one pass of the loop reach the host as one signal.
    QTimer::singleShot(0, this, &DBusMenuExporter::sendUpdates);
}

// A layout change overrides the pending property changes: the host is told the new revision from
// the root, parent 0, and rereads everything, so the listed ids would add nothing.
void DBusMenuExporter::sendUpdates()
{
    m_updateScheduled = false;
    if (m_layoutChanged) {
        m_layoutChanged = false;
        m_changed.clear();
        ++m_revision;
        emit m_adaptor.LayoutUpdated(m_revision, 0);
        return;
    }
    DBusMenuItemPropertiesList updated;
    // Entries removed after their change was recorded are skipped.
    for (const int id : std::as_const(m_changed)) {
        if (!contains(id))
            continue;
        QVariantMap changed = properties(id);
        // A property back at its default is sent as such: the host keeps what it was told last.
        if (!changed.contains(QStringLiteral("type")))
            changed.insert(QStringLiteral("enabled"), changed.value(QStringLiteral("enabled"), true));
        // "visible" is sent for separators too, since they can be hidden like any entry.
        changed.insert(QStringLiteral("visible"), changed.value(QStringLiteral("visible"), true));
        updated << DBusMenuItemProperties{id, changed};
    }
    m_changed.clear();
    // When none of the changed ids remain in the menu, no signal is sent.
    if (!updated.isEmpty())
        emit m_adaptor.ItemsPropertiesUpdated(updated, {});
}
