// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

// One entry of a com.canonical.dbusmenu layout, (ia{sv}av): its id, its
// properties and its children, each child wrapped in a variant.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// The properties of one entry, (ia{sv}).
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// The names of the properties an entry dropped, (ias).
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// One event of an EventGroup call, (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

// A menu's text as dbusmenu carries it: "_" marks the mnemonic where Qt's
// "&" does, so a literal "_" is doubled and "&&" is a literal "&".
QString dbusMenuLabel(const QString &text);

class DBusMenuExporter;

// The com.canonical.dbusmenu object a panel's host reads and calls.
class DBusMenuAdaptor final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter &exporter);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout);
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList &updatedProps,
                                const DBusMenuItemKeysList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Answers a call from the bus that named no entry of the menu.
    void unknownId(int id);

    DBusMenuExporter &m_exporter;
};

// Puts a flat menu on the session bus for hosts that draw an item's menu
// themselves (lxqt-panel, Plasma, GNOME's AppIndicator extension): they read
// its entries, and their click runs the entry's action here. Follows the
// menu's changes (entries added or removed, texts, enabled, shown).
class DBusMenuExporter final : public QObject
{
    Q_OBJECT

public:
    static constexpr char MenuPath[] = "/MenuBar";

    DBusMenuExporter(const QDBusConnection &bus, QMenu &menu, QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    // Puts the menu on the bus; false when the bus would not take it.
    bool start();

    // The entry's properties, only those that differ from the defaults, as
    // the protocol asks.
    QVariantMap properties(int id) const;
    DBusMenuLayoutItem layout(int parentId, int depth) const;
    QAction *action(int id) const;
    bool contains(int id) const { return id == 0 || action(id) != nullptr; }
    uint revision() const { return m_revision; }
    // Runs the entry's action once the host has its answer.
    void click(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DBusMenuAdaptor;

    int idOf(QAction *action);
    void scheduleUpdate();
    void sendUpdates();

    QDBusConnection m_bus;
    QMenu &m_menu;
    DBusMenuAdaptor m_adaptor;
    bool m_started = false;
    QHash<QAction *, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_layoutChanged = false;
    QSet<int> m_changed;
    bool m_updateScheduled = false;
};
