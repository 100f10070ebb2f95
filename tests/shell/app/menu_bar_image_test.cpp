// SPDX-License-Identifier: MIT
#include <optional>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "shell/app/menu_bar_image.h"

namespace {

LiveApp app(const QString &bundleID, std::set<Sensor> sensors)
{
    return LiveApp{bundleID, bundleID, std::move(sensors), 0};
}

// The colour the icon is drawn in: that of its most opaque pixel.
QColor inkOf(const QIcon &icon, int side)
{
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

struct Case
{
    const char *name;
    QList<LiveApp> live;
    const char *stateText;
    std::optional<QColor> tint;
};

TEST(MenuBarImage, StateTextAndTintFollowTheLiveSensors)
{
    const QColor templateInk(Qt::darkGray);
    const std::initializer_list<Case> cases = {
        {"nothing live", {}, "nothing live", std::nullopt},
        {"mic", {app("a", {Sensor::mic})}, "mic live", Palette::orange()},
        {"camera", {app("a", {Sensor::camera})}, "camera live", Palette::violet()},
        {"both in one app", {app("a", {Sensor::mic, Sensor::camera})}, "mic and camera live", Palette::violet()},
        {"both in two apps", {app("a", {Sensor::mic}), app("b", {Sensor::camera})}, "mic and camera live",
         Palette::violet()},
        {"two apps on the mic", {app("a", {Sensor::mic}), app("b", {Sensor::mic})}, "mic live", Palette::orange()},
        {"an app with no sensor left", {app("a", {})}, "nothing live", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MenuBarImage image = menuBarImage(c.live, templateInk);
        EXPECT_EQ(image.stateText, QLatin1String(c.stateText));
        EXPECT_EQ(image.accessibilityText, QStringLiteral("Kivimo, ") + QLatin1String(c.stateText));
        EXPECT_EQ(image.tint, c.tint);
        EXPECT_EQ(image.isTemplate(), !c.tint);
        EXPECT_EQ(image.icon.isMask(), !c.tint);
        ASSERT_FALSE(image.icon.isNull());
        EXPECT_EQ(inkOf(image.icon, 22).rgb(), c.tint.value_or(templateInk).rgb());
    }
}

TEST(MenuBarImage, AListThatEmptiesTurnsTheEyesBackIntoATemplate)
{
    const MenuBarImage live = menuBarImage({app("a", {Sensor::mic})}, Palette::ink());
    ASSERT_FALSE(live.isTemplate());
    const MenuBarImage emptied = menuBarImage({}, Palette::ink());
    EXPECT_TRUE(emptied.isTemplate());
    EXPECT_EQ(emptied.accessibilityText, QStringLiteral("Kivimo, nothing live"));
    EXPECT_EQ(inkOf(emptied.icon, 22).rgb(), Palette::ink().rgb());
}

TEST(MenuBarImage, IsDrawnAtEveryPanelSize)
{
    const MenuBarImage image = menuBarImage({}, Palette::ink());
    for (const int side : MenuBarImageSides) {
        SCOPED_TRACE(side);
        EXPECT_EQ(image.icon.pixmap(side, side).size(), QSize(side, side));
    }
}

// The three looks side by side at two sizes, on a light and a dark panel, for
// the eye.
TEST(MenuBarImage, PictureOfTheThreeTints)
{
    const QList<QList<LiveApp>> states = {{}, {app("a", {Sensor::mic})}, {app("a", {Sensor::camera})}};
    constexpr int Cell = 80;
    QImage sheet(Cell * int(states.size()), Cell * 2, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (int row = 0; row < 2; ++row) {
        const QColor panel = row == 0 ? Palette::paper() : Palette::softInk();
        const QColor ink = row == 0 ? Palette::ink() : Palette::paper();
        for (int column = 0; column < states.size(); ++column) {
            const QRect cell(column * Cell, row * Cell, Cell, Cell);
            painter.fillRect(cell, panel);
            const MenuBarImage image = menuBarImage(states[column], ink);
            painter.drawPixmap(cell.x() + 8, cell.y() + 8, image.icon.pixmap(22, 22));
            painter.drawPixmap(cell.x() + 8, cell.y() + 32, image.icon.pixmap(48, 48));
        }
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(KIVIMO_APP_PICTURES "/tray_icon_tints.png")));
}

} // namespace
