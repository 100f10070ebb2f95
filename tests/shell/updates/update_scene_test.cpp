// SPDX-License-Identifier: MIT
#include <memory>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/register_fonts.h"
#include "shell/updates/update_model.h"
#include "support/focus_walk.h"
#include "updater_rig.h"

namespace {

// The window as the app makes it, over the view model.
struct Scene
{
    // Renders the update window's QML scene over a real UpdateModel and checks what it shows at
    // each stage: a found version, a download under way, a saved archive, up to date, and a check
    // that runs and then fails. SceneRig publishes a release with a 4,200,000-byte archive on the
    // rig's loopback server, makes the updater and wraps it in the view model. Scene then builds
    // the window from an inline QML import. Each test saves a picture of the window into the
    // build's picture folder and asserts on items found by objectName.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QString errors;

    // The model is passed as an initial property, so it is set before bindings first evaluate. If
    // the root is not a window or fails to load, window stays null and errors holds the reasons
    // each test prints.
    explicit Scene(UpdateModel &view)
    {
        QQmlComponent component(&engine);
        component.setData("import Kivimo.Updates\nUpdateScene {}", QUrl());
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&view)}})));
        for (const QQmlError &error : component.errors())
            errors += error.toString() + QLatin1Char('\n');
    }

    // Looks up by objectName; returns null when no item has that name.
    QQuickItem *item(const char *name) const { return window->findChild<QQuickItem *>(QLatin1String(name)); }

    // Shows the window and keeps its picture in the build tree.
    QImage picture(const char *name)
    {
        window->show();
        // An empty image signals a window that was never exposed; tests treat isNull as failure.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return {};
        // Bindings settle after the chrome reports its title bar.
        processPendingEvents();
        QImage image = window->grabWindow();
        // The result of save is not checked, so the grabbed image is returned whether or not the
        // file was written.
        image.save(QStringLiteral(KIVIMO_UPDATES_PICTURES "/") + QLatin1String(name));
        return image;
    }
};

struct SceneRig
{
    UpdaterRig rig;
    Release release;
    std::unique_ptr<UpdateModel> view;

    // The archive is served as archive says; downloads go to folder, or
    // into the test's temporary folder.
    explicit SceneRig(const LoopbackHttpServer::Answer &archive, QString folder = {})
    {
        // Fonts are registered before any scene is built, so pictures and layout checks use them.
        registerFonts();
        release.notes = QStringLiteral(
            "What's new in 2.1:\n"
            "• A gentler reminder when a new version is out.\n"
            "• The timeline opens faster with a year of history.\n"
            "• Network use of apps that only upload is counted again.");
        // A 4,200,000-byte archive, so the progress text reads in MB with one decimal, as "4.2
        // MB".
        release.archive = QByteArray(4'200'000, 'k');
        rig.publish(release);
        // The archive path is served again with the caller's answer, replacing what publish
        // served. The body is reset to the release's archive so the signature in the feed still
        // matches.
        LoopbackHttpServer::Answer answer = archive;
        answer.body = release.archive;
        rig.server.serve(QString::fromLatin1(UpdaterRig::ArchivePath), answer);
        rig.make();
        // A fixed UTC zone and en_US locale keep the text in the window the same from machine to
        // machine.
        view = std::make_unique<UpdateModel>(*rig.updates, rig.windows, rig.network,
                                             Calendar(QStringLiteral("UTC"), QStringLiteral("en_US")),
                                             folder.isEmpty() ? rig.dir.filePath(QStringLiteral("Downloads")) : folder);
    }
};

// Takes the lowest visible content: the download button when shown, otherwise the status text. Its
// bottom in scene coordinates plus 31 must not exceed the window height plus 0.5.
void expectContentFits(const Scene &scene)
{
    const QQuickItem *status = scene.item("status");
    ASSERT_TRUE(status);
    const QQuickItem *button = scene.item("downloadButton");
    ASSERT_TRUE(button);
    const QQuickItem *last = button->isVisible() ? button : status;
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y() + 31, scene.window->height() + 0.5);
}

TEST(UpdateScene, ShowsTheFoundVersion)
{
    // A fixed download folder keeps the path the view shows independent of the temporary folder.
    SceneRig s({}, QStringLiteral("/home/ada/Downloads"));
    ASSERT_TRUE(s.rig.check(true));
    Scene scene(*s.view);
    ASSERT_TRUE(scene.window) << scene.errors.toStdString();

    const QImage image = scene.picture("update_window.png");
    ASSERT_FALSE(image.isNull());

    EXPECT_EQ(scene.window->title(), QStringLiteral("Software Update"));
    EXPECT_EQ(scene.window->width(), 520);
    EXPECT_EQ(scene.item("heading")->property("text").toString(), QStringLiteral("Kivimo 2.1 is here"));
    EXPECT_TRUE(scene.item("notesCard")->isVisible());
    EXPECT_FALSE(scene.item("progress")->isVisible());
    EXPECT_TRUE(scene.item("downloadButton")->isEnabled());
    expectContentFits(scene);
    // The keyboard starts at the window's first control, its Close.
    ASSERT_TRUE(scene.window->activeFocusItem());
    // Matched by prefix because QML-defined types carry generated suffixes on their class names.
    EXPECT_TRUE(QByteArray(scene.window->activeFocusItem()->metaObject()->className()).startsWith("CloseButton"));
}

TEST(UpdateScene, ShowsTheDownloadUnderWay)
{
    // The server sends a third of the archive, then holds the connection.
    SceneRig s({{}, true, 1'400'000, true});
    ASSERT_TRUE(s.rig.check(true));
    Scene scene(*s.view);
    ASSERT_TRUE(scene.window) << scene.errors.toStdString();
    s.view->download();
    ASSERT_TRUE(waitUntil([&] { return s.view->progress() >= 0.33; }, 15'000));

    const QImage image = scene.picture("update_window_downloading.png");
    ASSERT_FALSE(image.isNull());

    EXPECT_EQ(s.view->progressText(), QStringLiteral("1.4 MB of 4.2 MB"));
    EXPECT_TRUE(scene.item("progress")->isVisible());
    EXPECT_FALSE(scene.item("downloadButton")->isEnabled());
    EXPECT_TRUE(scene.item("cancelButton")->isVisible());
    const QQuickItem *track = scene.item("progressTrack");
    const QQuickItem *fill = scene.item("progressFill");
    // The fill is a third of the track width less 6, within one unit.
    EXPECT_NEAR(fill->width(), (track->width() - 6) / 3, 1);
    expectContentFits(scene);

    // The keyboard reaches Cancel and shows it there, as on Close.
    scene.window->requestActivate();
    // The helper returns the tab stops it visited. Cancel must be among them, or the Tab loop
    // below would not end.
    EXPECT_TRUE(expectEveryTabStopShowsItsFocus(scene.window.get()).contains(scene.item("cancelButton")));
    while (scene.window->activeFocusItem() != scene.item("cancelButton"))
        QTest::keyClick(scene.window.get(), Qt::Key_Tab);
    scene.picture("update_window_focus_cancel.png");
}

TEST(UpdateScene, ShowsWhereTheArchiveWent)
{
    // A folder of the build rather than a temporary one, so that the
    // picture shows the same path on every run.
    QDir downloads(QStringLiteral(KIVIMO_UPDATES_PICTURES "/Downloads"));
    // Cleared first so each run starts from an empty folder.
    downloads.removeRecursively();
    SceneRig s({}, downloads.path());
    ASSERT_TRUE(s.rig.check(true));
    Scene scene(*s.view);
    ASSERT_TRUE(scene.window) << scene.errors.toStdString();
    s.view->download();
    ASSERT_TRUE(waitUntil([&] { return s.view->stage() == UpdateModel::Stage::saved; }, 15'000));

    const QImage image = scene.picture("update_window_saved.png");
    ASSERT_FALSE(image.isNull());
    // Once saved the button is hidden, so expectContentFits measures the status text instead.
    EXPECT_FALSE(scene.item("downloadButton")->isVisible());
    expectContentFits(scene);
}

TEST(UpdateScene, SaysWhenUpToDate)
{
    // No check runs, so the model has found nothing and shows the up-to-date state.
    SceneRig s({});
    Scene scene(*s.view);
    ASSERT_TRUE(scene.window) << scene.errors.toStdString();

    const QImage image = scene.picture("update_window_up_to_date.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(scene.item("heading")->property("text").toString(), QStringLiteral("You're up to date"));
    EXPECT_FALSE(scene.item("notesCard")->isVisible());
    EXPECT_FALSE(scene.item("downloadButton")->isVisible());
    expectContentFits(scene);
}

// The user's check answers at once, and says in one line why it failed.
TEST(UpdateScene, AnswersACheckThatRunsOrFails)
{
    SceneRig s({});
    LoopbackHttpServer::Answer withheld;
    withheld.withhold = true;
    // The feed is withheld and the fetch limits shortened, so the check stays running for the
    // first picture and then ends well within the 10-second wait.
    s.rig.server.serve(QString::fromLatin1(UpdaterRig::FeedPath), withheld);
    s.rig.updates->setFetchLimits(FetchLimits{500, 1'000});
    Scene scene(*s.view);
    ASSERT_TRUE(scene.window) << scene.errors.toStdString();

    s.rig.updates->checkNow();
    // The picture is taken straight after checkNow, while the withheld feed keeps the check in
    // progress.
    ASSERT_FALSE(scene.picture("update_window_checking.png").isNull());
    EXPECT_EQ(scene.item("heading")->property("text").toString(), QStringLiteral("Checking for updates…"));
    expectContentFits(scene);

    ASSERT_TRUE(waitUntil([&] { return !s.rig.updates->checking(); }, 10'000));
    ASSERT_FALSE(scene.picture("update_window_check_failed.png").isNull());
    EXPECT_EQ(scene.item("heading")->property("text").toString(), QStringLiteral("Update check failed"));
    EXPECT_EQ(scene.item("status")->property("text").toString(),
              QStringLiteral("Kivimo couldn't reach the update server. Check your connection and try again."));
    EXPECT_FALSE(scene.item("downloadButton")->isVisible());
    expectContentFits(scene);
}

} // namespace
