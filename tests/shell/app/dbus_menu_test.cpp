// SPDX-License-Identifier: MIT
#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>

#include "shell/app/dbus_menu.h"
#include "support/dbus_call.h"
#include "support/event_loop.h"
#include "support/private_bus.h"

namespace {

// The D-Bus interface name for every call the host makes and every signal it subscribes to. The
// exporter answers on this interface at DBusMenuExporter::MenuPath.
const QString Interface = QStringLiteral("com.canonical.dbusmenu");

// The signals a host hears from the menu, as they came.
class MenuSignals final : public QObject
{
    Q_OBJECT

public:
    // Whole messages are kept, so the test can read the revision and parent from a layout signal
    // and the per-item maps from a property signal. The length of each list shows how many signals
    // one pass sent.
    QList<QDBusMessage> layoutUpdates;
    QList<QDBusMessage> propertyUpdates;

public slots:
    // The test connects these by the SLOT() string syntax, so each must stay a slot taking exactly
    // a QDBusMessage. Otherwise QDBusConnection::connect returns false and the ASSERTs that
    // subscribe fail.
    void layoutUpdated(const QDBusMessage &message) { layoutUpdates << message; }
    void itemsPropertiesUpdated(const QDBusMessage &message) { propertyUpdates << message; }
};

// A host on its own connection, reading and calling the exported menu.
struct Host
{
    // The host's own connection on the private bus, apart from the app's, so its calls and signals
    // go over the bus like those of a real host.
    QDBusConnection bus;
    // The unique name of the app's connection, which the test takes from app.baseService().
    QString service;

    // Builds a method call to the exporter's path and interface and hands it to callServing. The
    // tests take an empty result as a call the exporter refused, as the lookups of ids 999 and 998
    // expect.
    std::optional<QDBusMessage> call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, QString::fromLatin1(DBusMenuExporter::MenuPath), Interface, method);
        message.setArguments(arguments);
        return callServing(bus, message);
    }

    // The root's children by the host's own reading of the wire format.
    QList<DBusMenuLayoutItem> entries()
    {
        // Asks for the layout from the root (id 0), at every depth (-1), with every property (an
        // empty name list). The reply carries the revision, then the root item.
        const std::optional<QDBusMessage> reply = call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        // A failed call or an odd reply gives an empty list, so the caller's size assertion fails
        // instead of at(1) reading past the end.
        if (!reply || reply->arguments().size() != 2)
            return {};
        return qdbus_cast<DBusMenuLayoutItem>(reply->arguments().at(1)).children;
    }
};

// Reads the first argument of an ItemsPropertiesUpdated signal, the list of changed items, and
// returns the map for one id. An id that is absent gives an empty map, so any expected value
// compares unequal.
QVariantMap updatedProperties(const QDBusMessage &signal, int id)
{
    const DBusMenuItemPropertiesList updated = qdbus_cast<DBusMenuItemPropertiesList>(signal.arguments().value(0));
    for (const DBusMenuItemProperties &item : updated) {
        if (item.id == id)
            return item.properties;
    }
    return {};
}

} // namespace

// Qt's "&" mnemonic becomes "_", a literal "_" is doubled, "&&" becomes one literal "&", and a
// lone trailing "&" is kept. For example "Save &As_Copy" gives "Save _As__Copy": one underscore
// for the mnemonic and two for the literal underscore.
TEST(DBusMenu, LabelsCarryTheirMnemonicsAsDbusmenuWritesThem)
{
    const struct
    {
        QString text;
        QString label;
    } cases[] = {
        {QStringLiteral("Check for Updates…"), QStringLiteral("Check for Updates…")},
        {QStringLiteral("&Quit Kivimo"), QStringLiteral("_Quit Kivimo")},
        {QStringLiteral("my_file"), QStringLiteral("my__file")},
        {QStringLiteral("Salt && Pepper"), QStringLiteral("Salt & Pepper")},
        {QStringLiteral("Save &As_Copy"), QStringLiteral("Save _As__Copy")},
        {QStringLiteral("Trailing &"), QStringLiteral("Trailing &")},
        {QString(), QString()},
    };
    // The streamed input text names the failing row.
    for (const auto &c : cases)
        EXPECT_EQ(dbusMenuLabel(c.text), c.label) << c.text.toStdString();
}

// A host reads the menu over a real bus, follows its changes by the signals,
// and its clicks run the entries that can run, once the host has its answer.
TEST(DBusMenu, AHostReadsTheMenuFollowsItsChangesAndClicksItsEntries)
{
    PrivateBus bus;
    // A bus of the test's own; without it nothing below can run.
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection app = bus.connect(QStringLiteral("app"));
    QMenu menu;
    QAction *check = menu.addAction(QStringLiteral("Check for Updates…"));
    QAction *settings = menu.addAction(QStringLiteral("Settings…"));
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("Quit Kivimo"));
    // Disabled before the exporter starts, so the first layout read already reports it.
    check->setEnabled(false);
    int checks = 0;
    int quits = 0;
    QObject::connect(check, &QAction::triggered, [&]() { ++checks; });
    QObject::connect(quit, &QAction::triggered, [&]() { ++quits; });
    // start() must succeed before the host can read the menu or hear any signal.
    DBusMenuExporter exporter(app, menu);
    ASSERT_TRUE(exporter.start());

    Host host{bus.connect(QStringLiteral("host")), app.baseService()};
    MenuSignals heard;
    const QString path = QString::fromLatin1(DBusMenuExporter::MenuPath);
    // The subscriptions come before the first read, so no change signal sent after it can be
    // missed.
    ASSERT_TRUE(host.bus.connect(host.service, path, Interface, QStringLiteral("LayoutUpdated"), &heard,
                                 SLOT(layoutUpdated(QDBusMessage))));
    ASSERT_TRUE(host.bus.connect(host.service, path, Interface, QStringLiteral("ItemsPropertiesUpdated"), &heard,
                                 SLOT(itemsPropertiesUpdated(QDBusMessage))));

    QList<DBusMenuLayoutItem> entries = host.entries();
    // The separator counts as an entry, so the root has four children.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Check for Updates…"));
    // A disabled entry carries "enabled" as false. An enabled one omits the key and leaves the
    // host to its default.
    EXPECT_EQ(entries[0].properties.value(QStringLiteral("enabled")), QVariant(false));
    EXPECT_FALSE(entries[1].properties.contains(QStringLiteral("enabled")));
    // A separator carries its type and nothing else: no label and no enabled flag.
    EXPECT_EQ(entries[2].properties, (QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}));
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Quit Kivimo"));
    // The ids are kept to show later that they survive a layout change.
    const int checkId = entries[0].id;
    const int quitId = entries[3].id;

    // A disabled entry runs nothing; an enabled one runs after the answer.
    const QVariant noData = QVariant::fromValue(QDBusVariant(QVariant(QString())));
    // A click on the disabled entry and a hover on an enabled one. Neither may trigger an action.
    ASSERT_TRUE(host.call(QStringLiteral("Event"), {checkId, QStringLiteral("clicked"), noData, 0u}));
    ASSERT_TRUE(host.call(QStringLiteral("Event"), {quitId, QStringLiteral("hovered"), noData, 0u}));
    // A predicate that never holds makes waitUntil simply run the event loop for 100 ms. That
    // gives any wrongly queued trigger time to fire before the counts are checked.
    waitUntil([]() { return false; }, 100);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(quits, 0);
    // The call returning is checked first. The trigger is waited for afterwards, because the
    // action runs only once the host has its reply.
    ASSERT_TRUE(host.call(QStringLiteral("Event"), {quitId, QStringLiteral("clicked"), noData, 0u}));
    EXPECT_TRUE(waitUntil([&]() { return quits == 1; }, 5'000));

    // Enabled, renamed, hidden: one signal for the pass, with every value,
    // defaults included, so the host drops what it was told before.
    check->setEnabled(true);
    // The new text holds a mnemonic and a literal underscore, so the expected "_Settings__…" shows
    // that property updates go through the same label conversion as the layout.
    settings->setText(QStringLiteral("&Settings_…"));
    quit->setVisible(false);
    // Three changes made together must reach the host as one signal. After the first signal
    // arrives, the extra 100 ms would catch a second one.
    ASSERT_TRUE(waitUntil([&]() { return !heard.propertyUpdates.isEmpty(); }, 5'000));
    waitUntil([]() { return false; }, 100);
    EXPECT_EQ(heard.propertyUpdates.size(), 1);
    // The list of changed items with their maps, then the list of removed property names per item.
    EXPECT_EQ(heard.propertyUpdates.first().signature(), QStringLiteral("a(ia{sv})a(ias)"));
    EXPECT_EQ(updatedProperties(heard.propertyUpdates.first(), checkId).value(QStringLiteral("enabled")),
              QVariant(true));
    EXPECT_EQ(updatedProperties(heard.propertyUpdates.first(), entries[1].id).value(QStringLiteral("label")),
              QVariant(QStringLiteral("_Settings__…")));
    EXPECT_EQ(updatedProperties(heard.propertyUpdates.first(), quitId).value(QStringLiteral("visible")),
              QVariant(false));
    // Changes of enabled, label and visible alone bring no layout update.
    EXPECT_TRUE(heard.layoutUpdates.isEmpty());
    ASSERT_TRUE(host.call(QStringLiteral("Event"), {checkId, QStringLiteral("clicked"), noData, 0u}));
    EXPECT_TRUE(waitUntil([&]() { return checks == 1; }, 5'000));
    // A hidden entry cannot be clicked.
    ASSERT_TRUE(host.call(QStringLiteral("Event"), {quitId, QStringLiteral("clicked"), noData, 0u}));
    // A hidden entry stays in the layout but its click is refused, so the quit count stays at 1.
    waitUntil([]() { return false; }, 100);
    EXPECT_EQ(quits, 1);

    // An entry added and one removed: a new layout, ids of the others kept.
    const uint revision = exporter.revision();
    menu.removeAction(settings);
    menu.addAction(QStringLiteral("About"));
    ASSERT_TRUE(waitUntil([&]() { return !heard.layoutUpdates.isEmpty(); }, 5'000));
    EXPECT_EQ(heard.layoutUpdates.first().arguments().value(0).toUInt(), revision + 1);
    EXPECT_EQ(heard.layoutUpdates.first().arguments().value(1).toInt(), 0);
    entries = host.entries();
    // Check, separator, the hidden Quit, then About: four entries. Quit moves from index 3 to 2
    // and keeps its id.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].id, checkId);
    EXPECT_EQ(entries[2].id, quitId);
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("label")).toString(), QStringLiteral("About"));

    // Group reads, single reads, and errors for entries that are not there.
    const std::optional<QDBusMessage> group =
        host.call(QStringLiteral("GetGroupProperties"),
                  {QVariant::fromValue(QList<int>{checkId, 999}), QStringList{QStringLiteral("label")}});
    // An unknown id in a group read is dropped, not an error. Only the "label" property was asked
    // for, so the one item holds just that key.
    ASSERT_TRUE(group.has_value());
    const DBusMenuItemPropertiesList read = qdbus_cast<DBusMenuItemPropertiesList>(group->arguments().value(0));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().properties, (QVariantMap{{QStringLiteral("label"), QStringLiteral("Check for Updates…")}}));
    // A single read or an event for an unknown id fails as a whole call.
    EXPECT_FALSE(host.call(QStringLiteral("GetProperty"), {999, QStringLiteral("label")}).has_value());
    EXPECT_FALSE(host.call(QStringLiteral("Event"), {999, QStringLiteral("clicked"), noData, 0u}).has_value());
    const std::optional<QDBusMessage> shown =
        host.call(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 999})});
    // The reply holds the ids whose menus need updating, then the ids that were not found. Root 0
    // is accepted and 999 is reported; the first list is not checked.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->signature(), QStringLiteral("aiai"));
    EXPECT_EQ(qdbus_cast<QList<int>>(shown->arguments().value(1)), QList<int>{999});
    // One known and one unknown id in a single group. The reply lists only the unknown one, and
    // the known click still runs, bringing the check count to 2.
    const DBusMenuEventList events{{checkId, QStringLiteral("clicked"), QDBusVariant(QString()), 0},
                                   {998, QStringLiteral("clicked"), QDBusVariant(QString()), 0}};
    const std::optional<QDBusMessage> grouped = host.call(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    ASSERT_TRUE(grouped.has_value());
    EXPECT_EQ(qdbus_cast<QList<int>>(grouped->arguments().value(0)), QList<int>{998});
    EXPECT_TRUE(waitUntil([&]() { return checks == 2; }, 5'000));
}

#include "dbus_menu_test.moc"
