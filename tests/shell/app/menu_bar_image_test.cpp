// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <optional>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "shell/app/menu_bar_image.h"

namespace {

// The bundle id fills both of the first two fields and 0 the last. The tests vary only the id and
// the set of sensors.
LiveApp app(const QString &bundleID, std::set<Sensor> sensors)
{
    return LiveApp{bundleID, bundleID, std::move(sensors), 0};
}

// The colour the icon is drawn in: that of its most opaque pixel.
QColor inkOf(const QIcon &icon, int side)
{
    // Converted to ARGB32 so pixelColor reads straight alpha whatever the pixmap's format. The
    // strict ">" keeps the first pixel found at the highest alpha, and a fully transparent icon
    // gives a transparent colour.
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

// Only a fully opaque pixel whose RGB matches exactly counts, so the blended edge pixels of
// antialiasing never satisfy it.
bool holdsOpaque(const QIcon &icon, int side, const QColor &colour)
{
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// The idle eyes on a panel: how many pixels stand out from its colour.
int standingOut(const QIcon &icon, int side, const QColor &panel)
{
    // The icon is drawn over a panel-coloured square, then each pixel whose HSL lightness differs
    // from the panel's by more than 96 (on the 0–255 scale) counts. For example, black ink on a
    // white panel differs by 255.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon.pixmap(side, side));
    painter.end();
    int count = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - panel.lightness()) > 96)
                ++count;
        }
    return count;
}

// An empty tint means the case expects a template image: a mask in the caller's ink, with a theme
// icon name.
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
    // The camera decides the tint: violet whenever any app has the camera, orange only when the
    // mic alone is live. An app whose sensor set is empty counts as nothing live.
    const std::initializer_list<Case> cases = {
        {"nothing live", {}, "nothing live", std::nullopt},
        {"mic", {app("a", {Sensor::mic})}, "mic live", Palette::orange()},
        {"camera", {app("a", {Sensor::camera})}, "camera live", Palette::violet()},
        {"both in one app", {app("a", {Sensor::mic, Sensor::camera})}, "mic and camera live", Palette::violet()},
        {"both in two apps",
         {app("a", {Sensor::mic}), app("b", {Sensor::camera})},
         "mic and camera live",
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
        // Tint and template exclude each other: the icon is a mask exactly when there is no tint.
        EXPECT_EQ(image.isTemplate(), !c.tint);
        EXPECT_EQ(image.icon.isMask(), !c.tint);
        ASSERT_FALSE(image.icon.isNull());
        if (c.tint) {
            // A tinted icon's most opaque pixel is the tint, and it has no theme name. A template
            // icon holds both the ink and its halo as fully opaque pixels.
            EXPECT_EQ(inkOf(image.icon, 22).rgb(), c.tint->rgb());
            EXPECT_EQ(image.iconName, QString());
        } else {
            EXPECT_TRUE(holdsOpaque(image.icon, 22, templateInk));
            EXPECT_TRUE(holdsOpaque(image.icon, 22, haloFor(templateInk)));
            EXPECT_EQ(image.iconName, QStringLiteral("io.kivimo.Kivimo-symbolic"));
        }
    }
}

TEST(MenuBarImage, AListThatEmptiesTurnsTheEyesBackIntoATemplate)
{
    // The result depends only on the list passed in, so an empty list after a live one gives the
    // template look again.
    const MenuBarImage live = menuBarImage({app("a", {Sensor::mic})}, Palette::ink());
    ASSERT_FALSE(live.isTemplate());
    const MenuBarImage emptied = menuBarImage({}, Palette::ink());
    EXPECT_TRUE(emptied.isTemplate());
    EXPECT_EQ(emptied.accessibilityText, QStringLiteral("Kivimo, nothing live"));
    EXPECT_TRUE(holdsOpaque(emptied.icon, 22, Palette::ink()));
}

// The idle eyes in the text colour of a light theme and of a dark one, on
// light and dark panels alike (the panel's colour need not follow the app's
// palette): enough of the picture stands out on every one.
TEST(MenuBarImage, IdleEyesReadOnLightAndDarkPanels)
{
    for (const QColor ink : {QColor(Qt::black), Palette::ink(), QColor(Qt::white), QColor(0xdd, 0xdd, 0xdd)}) {
        const MenuBarImage image = menuBarImage({}, ink);
        for (const QColor panel : {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0x2b, 0x2b, 0x2b),
                                   QColor(Qt::black), QColor(0x31, 0x36, 0x3b)}) {
            SCOPED_TRACE((ink.name() + QStringLiteral(" on ") + panel.name()).toStdString());
            // At 22 by 22 (484 pixels), more than 40 must differ strongly from each panel,
            // whichever ink the eyes were drawn in.
            EXPECT_GT(standingOut(image.icon, 22, panel), 40);
        }
    }
}

TEST(MenuBarImage, IsDrawnAtEveryPanelSize)
{
    const MenuBarImage image = menuBarImage({}, Palette::ink());
    for (const int side : MenuBarImageSides) {
        SCOPED_TRACE(side);
        // Each side in MenuBarImageSides must give a pixmap of exactly that size, not a smaller
        // one that QIcon would scale down to.
        EXPECT_EQ(image.icon.pixmap(side, side).size(), QSize(side, side));
    }
}

// The three looks side by side at two sizes, on a light and a dark panel, and
// a dark panel under an app whose palette is light, for the eye.
TEST(MenuBarImage, PictureOfTheThreeTints)
{
    // Three columns (idle, mic, camera) by three rows of 80-pixel cells. Row 0 is ink on paper,
    // row 1 paper ink on a dark panel, and row 2 ink on a dark panel.
    const QList<QList<LiveApp>> states = {{}, {app("a", {Sensor::mic})}, {app("a", {Sensor::camera})}};
    constexpr int Cell = 80;
    QImage sheet(Cell * int(states.size()), Cell * 3, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (int row = 0; row < 3; ++row) {
        const QColor panel = row == 0 ? Palette::paper() : Palette::softInk();
        const QColor ink = row == 1 ? Palette::paper() : Palette::ink();
        for (int column = 0; column < states.size(); ++column) {
            const QRect cell(column * Cell, row * Cell, Cell, Cell);
            painter.fillRect(cell, panel);
            const MenuBarImage image = menuBarImage(states[column], ink);
            painter.drawPixmap(cell.x() + 8, cell.y() + 8, image.icon.pixmap(22, 22));
            // The 22-pixel icon sits at 8,8 and the 48-pixel one at 8,32, so the larger ends at
            // 80, the cell's edge.
            painter.drawPixmap(cell.x() + 8, cell.y() + 32, image.icon.pixmap(48, 48));
        }
    }
    painter.end();
    // Only whether the picture saved is asserted; its look is left to the eye.
    EXPECT_TRUE(sheet.save(QStringLiteral(KIVIMO_APP_PICTURES "/tray_icon_tints.png")));
}

} // namespace
