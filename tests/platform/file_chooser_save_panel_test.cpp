// SPDX-License-Identifier: MIT
#include <memory>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/desktop/file_chooser_save_panel.h"
#include "support/event_loop.h"
#include "support/fake_file_chooser_portal.h"
#include "support/private_bus.h"

namespace {

// The panel uses its own connection named app; a portal exists only when a test calls offerPortal,
// so the last test asks into a bus without one.
class FileChooserSavePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        // Stops the test before the panel is built on a bus that is not running.
        ASSERT_TRUE(m_bus.isRunning());
        m_panel = std::make_unique<FileChooserSavePanel>(m_bus.connect(QStringLiteral("app")));
    }

    std::unique_ptr<FakeFileChooserPortal> offerPortal()
    {
        // The portal gets a separate connection, so its replies come from a different sender than
        // the panel's requests.
        auto portal = std::make_unique<FakeFileChooserPortal>(m_bus.connect(QStringLiteral("portal")));
        EXPECT_TRUE(portal->registered());
        return portal;
    }

    PrivateBus m_bus;
    std::unique_ptr<FileChooserSavePanel> m_panel;
};

TEST_F(FileChooserSavePanelTest, AsksThePortalWithTheNameFolderAndCsvFilter)
{
    auto portal = offerPortal();
    QSignalSpy chosen(m_panel.get(), &SavePanel::chosen);
    m_panel->ask(QStringLiteral("Export CSV"), QStringLiteral("Kivimo today 2026-03-10.csv"),
                 QStringLiteral("/home/ada/Documents"));
    ASSERT_TRUE(waitUntil([&] { return portal->asked().size() == 1; }));
    const FakeFileChooserPortal::Asked &asked = portal->asked().first();
    EXPECT_EQ(asked.title, QStringLiteral("Export CSV"));
    EXPECT_EQ(asked.currentName, QStringLiteral("Kivimo today 2026-03-10.csv"));
    // A byte string ending in a null, as the portal reads folders.
    EXPECT_EQ(asked.currentFolder, QByteArray("/home/ada/Documents\0", 20));
    // The portal's filter list: each filter is a name with a list of (type, pattern) pairs.
    EXPECT_EQ(asked.filtersSignature, QStringLiteral("a(sa(us))"));
    EXPECT_TRUE(asked.modal);

    // Response 0 is success; the chosen URI is handed on as a local file URL.
    portal->respond(0, {QStringLiteral("file:///home/ada/Documents/out.csv")});
    ASSERT_TRUE(waitUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen.first().first().toUrl(), QUrl::fromLocalFile(QStringLiteral("/home/ada/Documents/out.csv")));
}

TEST_F(FileChooserSavePanelTest, EachAnswerOfThePortalGivesOneSignal)
{
    auto portal = offerPortal();
    struct Case
    {
        const char *name;
        uint response;
        QStringList uris;
        int chosen, cancelled, failed;
    };
    // Response 0 with a URI means a file; 0 without one counts as cancelled, 1 is cancelled and 2
    // is a failure whose message must not be empty.
    for (const Case &c : {Case{"a file", 0, {QStringLiteral("file:///tmp/a.csv")}, 1, 0, 0},
                          Case{"success without a file", 0, {}, 0, 1, 0}, Case{"cancelled", 1, {}, 0, 1, 0},
                          Case{"the dialog failed", 2, {}, 0, 0, 1}}) {
        SCOPED_TRACE(c.name);
        // Spies are made per case, so each count covers that case only, while the shared portal's
        // asked list grows across cases.
        QSignalSpy chosen(m_panel.get(), &SavePanel::chosen);
        QSignalSpy cancelled(m_panel.get(), &SavePanel::cancelled);
        QSignalSpy failed(m_panel.get(), &SavePanel::failed);
        const qsizetype before = portal->asked().size();
        m_panel->ask(QStringLiteral("Export CSV"), QStringLiteral("a.csv"), QStringLiteral("/tmp"));
        ASSERT_TRUE(waitUntil([&] { return portal->asked().size() == before + 1; }));
        processPendingEvents();
        portal->respond(c.response, c.uris);
        ASSERT_TRUE(waitUntil([&] { return chosen.size() + cancelled.size() + failed.size() > 0; }));
        // Draining again catches any second signal, which would break the exactly-one counts
        // below.
        processPendingEvents();
        EXPECT_EQ(chosen.size(), c.chosen);
        EXPECT_EQ(cancelled.size(), c.cancelled);
        EXPECT_EQ(failed.size(), c.failed);
        if (!failed.isEmpty()) {
            EXPECT_FALSE(failed.first().first().toString().isEmpty());
        }
    }
}

TEST_F(FileChooserSavePanelTest, ANewAskDropsTheOlderAnswer)
{
    auto portal = offerPortal();
    QSignalSpy chosen(m_panel.get(), &SavePanel::chosen);
    m_panel->ask(QStringLiteral("Export CSV"), QStringLiteral("first.csv"), QStringLiteral("/tmp"));
    ASSERT_TRUE(waitUntil([&] { return portal->asked().size() == 1; }));
    m_panel->ask(QStringLiteral("Export CSV"), QStringLiteral("second.csv"), QStringLiteral("/tmp"));
    ASSERT_TRUE(waitUntil([&] { return portal->asked().size() == 2; }));
    // Each ask opens its own request path; the stale answer below goes to the first one.
    EXPECT_NE(portal->asked().at(0).requestPath, portal->asked().at(1).requestPath);
    processPendingEvents();

    // The first request's answer, sent as its own request.
    QDBusMessage stale =
        QDBusMessage::createSignal(portal->asked().at(0).requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                   QStringLiteral("Response"));
    stale << 0u << QVariantMap{{QStringLiteral("uris"), QStringList{QStringLiteral("file:///tmp/first.csv")}}};
    // Sent from the portal's own connection, so only the request path tells it apart from a real
    // answer.
    m_bus.connect(QStringLiteral("portal")).send(stale);
    portal->respond(0, {QStringLiteral("file:///tmp/second.csv")});
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    processPendingEvents();
    // Only the answer to the newest request counts; the first request's file never surfaces.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toUrl(), QUrl(QStringLiteral("file:///tmp/second.csv")));
}

TEST_F(FileChooserSavePanelTest, WithoutAPortalOrAWindowedAppItSaysTheDialogFailed)
{
    // No portal on this bus, and a program without widgets has no dialog of
    // its own to offer: the failure is reported, never silence.
    QSignalSpy failed(m_panel.get(), &SavePanel::failed);
    m_panel->ask(QStringLiteral("Export CSV"), QStringLiteral("a.csv"), QStringLiteral("/tmp"));
    // ask itself never emits; the failure arrives later through the event loop.
    EXPECT_TRUE(failed.isEmpty()) << "the answer comes later";
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
}

} // namespace
