// SPDX-License-Identifier: MIT
#include "kit/window_chrome.h"

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The title bar height is the outer height minus the inner one (428 - 400 = 28), and 0 when the
// outer is not taller (390 against 400). The top padding takes the title bar off: 31 - 28 = 3.
TEST(WindowChrome, TopPaddingSubtractsTheTitleBar)
{
    EXPECT_EQ(WindowChrome::titleBarHeight(428, 400), 28);
    EXPECT_EQ(WindowChrome::topPadding(31, WindowChrome::titleBarHeight(428, 400)), 3);
    EXPECT_EQ(WindowChrome::titleBarHeight(400, 400), 0);
    EXPECT_EQ(WindowChrome::topPadding(31, 0), 31);
    EXPECT_EQ(WindowChrome::titleBarHeight(390, 400), 0);
}

// The returned pointer owns the window. Tests declare the engine before it, so the window is
// destroyed first. If the component fails or its root is not a QQuickWindow, the test records a
// failure and gets null.
std::unique_ptr<QQuickWindow> openChromeWindow(QQmlEngine &engine)
{
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(KIVIMO_KIT_FIXTURES "/chrome_window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    EXPECT_TRUE(window) << component.errorString().toStdString();
    return window;
}

TEST(WindowChrome, WindowIsFramelessAndReportsNoTitleBar)
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = openChromeWindow(engine);
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    // The report arrives after the update that showed the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->property("titleBar").toDouble() == 0; }, 2000));
    EXPECT_EQ(window->property("contentTop").toDouble(), 31);

    // Opening the window again repeats the hiding and the report.
    window->hide();
    window->setFlag(Qt::FramelessWindowHint, false);
    QQuickItem *chrome = window->findChild<QQuickItem *>(QStringLiteral("chrome"));
    ASSERT_TRUE(chrome);
    chrome->setProperty("titleBar", -1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->property("titleBar").toDouble() == 0; }, 2000))
        << window->property("titleBar").toDouble();
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
}

TEST(WindowChrome, EscapeRunsTheCloseButton)
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = openChromeWindow(engine);
    ASSERT_TRUE(window);
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // The fixture counts the close button's runs in closes.
    EXPECT_EQ(window->property("closes").toInt(), 1);
}

} // namespace
