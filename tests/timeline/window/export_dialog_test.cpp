// SPDX-License-Identifier: MIT
// The Export CSV button of the real Timeline scene and the save dialog it
// opens: the desktop portal's, answered by a fake portal on a private
// session bus, or Qt's own where no portal runs.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "kit/register_fonts.h"
#include "platform/desktop/file_chooser_save_panel.h"
#include "support/fake_file_chooser_portal.h"
#include "support/private_bus.h"
#include "timeline_window_fixture.h"

// Imports the statically linked kit plugin, so the engine can resolve the kit module that the
// scene's QML imports.
Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)

namespace {

// Builds on the window fixture. It adds a private session bus, a desktop save panel connected to
// that bus, and the real TimelineScene drawn offscreen.
class ExportDialog : public TimelineWindowFixture
{
protected:
    static void SetUpTestSuite() { registerFonts(); }

    // The order matters. The base fixture comes first, then a running bus for the panel to connect
    // to. The panel is installed on the exporter before the scene is built, so the button uses it.
    // The day is loaded so the export has rows.
    void SetUp() override
    {
        TimelineWindowFixture::SetUp();
        ASSERT_TRUE(m_bus.isRunning());
        // The panel connects as "app", and a test's fake portal connects as "portal", so they act
        // as two separate clients on the same bus.
        m_panel = std::make_unique<FileChooserSavePanel>(m_bus.connect(QStringLiteral("app")));
        m_window->csvExport()->setSavePanel(m_panel.get());
        fillDay();
        ASSERT_TRUE(loaded());

        QQmlComponent component(&m_engine);
        component.setData("import Kivimo.TimelineWindow\nTimelineScene {}", QUrl());
        // The cast gives null if the root object is not a window, and the assertion then reports
        // the component's errors.
        m_scene.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_window.get())}})));
        ASSERT_TRUE(m_scene) << component.errorString().toStdString();
        m_scene->resize(1280, 800);
        m_scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_scene.get()));
        ASSERT_TRUE(settled());
    }

    // The scene, which holds the window model, is destroyed first. The panel the model's exporter
    // points at goes next. Only then does the base fixture tear down the model.
    void TearDown() override
    {
        m_scene.reset();
        m_panel.reset();
        TimelineWindowFixture::TearDown();
    }

    // The click lands at the button's centre, mapped to scene coordinates. A failed assertion here
    // ends only this helper and not the calling test.
    void pressExport()
    {
        auto *button = m_scene->findChild<QQuickItem *>(QStringLiteral("exportButton"));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(m_scene.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }

    // Reads false when no item named "exportFailure" is found.
    bool failureShown() const
    {
        const QObject *failure = m_scene->findChild<QObject *>(QStringLiteral("exportFailure"));
        return failure && failure->property("visible").toBool();
    }

    // Gives an empty string when the file cannot be opened.
    QString written(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    PrivateBus m_bus;
    std::unique_ptr<FileChooserSavePanel> m_panel;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_scene;
};

// The portal must be asked exactly once. Its title and suggested file name carry the fixture's
// day. Response code 0 means success, and the chosen file's URI is sent back, after which the
// exporter writes the day's rows to it.
TEST_F(ExportDialog, TheButtonShowsThePortalsDialogAndWritesTheChosenFile)
{
    FakeFileChooserPortal portal(m_bus.connect(QStringLiteral("portal")));
    ASSERT_TRUE(portal.registered());
    pressExport();
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 1; }));
    EXPECT_EQ(portal.asked().first().title, QStringLiteral("Export CSV"));
    EXPECT_EQ(portal.asked().first().currentName, QStringLiteral("Kivimo today 2026-03-10.csv"));

    const QString path = m_dir.filePath(QStringLiteral("today.csv"));
    portal.respond(0, {QUrl::fromLocalFile(path).toString()});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
    EXPECT_TRUE(written(path).contains(QStringLiteral("Zoom")));
    EXPECT_FALSE(failureShown());
}

// Response 1, a cancel, has no visible effect to wait for, so the test waits a fixed 100 ms and
// then checks that no alert appeared. Response 2, any other ending, must bring up the failure
// alert, which is then saved as a picture.
TEST_F(ExportDialog, ADialogThatFailsShowsTheFailureAlertAndACancelShowsNothing)
{
    FakeFileChooserPortal portal(m_bus.connect(QStringLiteral("portal")));
    ASSERT_TRUE(portal.registered());
    pressExport();
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 1; }));
    portal.respond(1);
    QTest::qWait(100);
    EXPECT_FALSE(failureShown());

    pressExport();
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 2; }));
    portal.respond(2);
    ASSERT_TRUE(waitUntil([&] { return failureShown(); }));
    m_scene->grabWindow().save(QStringLiteral(KIVIMO_TIMELINE_PICTURES "/export_dialog_failed.png"));
}

// No fake portal is registered here, so the panel falls back to Qt's own dialog.
TEST_F(ExportDialog, WithoutAPortalQtsOwnDialogOpensOnTheSuggestedName)
{
    pressExport();
    ASSERT_TRUE(waitUntil([&] {
        auto *shown = qobject_cast<QFileDialog *>(m_panel->fallbackDialog());
        return shown && shown->isVisible();
    }));
    auto *dialog = qobject_cast<QFileDialog *>(m_panel->fallbackDialog());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export CSV"));
    // The file name field inside Qt's own file dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Kivimo today 2026-03-10.csv"));

    // The user goes to a folder, types a name and presses Return.
    const QString path = m_dir.filePath(QStringLiteral("own.csv"));
    dialog->setDirectory(m_dir.path());
    name->setText(QStringLiteral("own.csv"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }))
        << dialog->selectedFiles().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(written(path).contains(QStringLiteral("Music")));
}

} // namespace

// The platform and render backend are set before the QApplication is created, so the windows open
// offscreen and render in software.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets, as the app has: Qt's own file dialog is one.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
