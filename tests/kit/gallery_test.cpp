// SPDX-License-Identifier: MIT
#include <cmath>
#include <memory>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/app_icons.h"
#include "kit/font_roles.h"
#include "kit/palette.h"
#include "kit/register_fonts.h"
#include "support/near_color.h"

namespace {

// Stands in for the sensor monitor: one app has an icon, every other has none.
class OneIconSource final : public AppIconSource
{
public:
    // Returns a 64 × 64 picture only for the one example bundle ID and a null image for every
    // other, so the gallery shows a real icon in one place and plain tiles elsewhere.
    QImage appIcon(const QString &bundleID) const override
    {
        if (bundleID != QLatin1String("org.example.icon"))
            return {};
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0, 150, 136));
        painter.setPen(Qt::NoPen);
        // A margin of its own, as app icons have.
        painter.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
        return image;
    }
};

// Blends top at the given alpha over an opaque bottom, channel by channel, as top × alpha + bottom
// × (1 − alpha); for example red 1.0 at 0.35 over red 0.5 gives 0.35 + 0.325 = 0.675.
QColor over(const QColor &top, double alpha, const QColor &bottom)
{
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// Shows the gallery and keeps a picture of it in the build tree; null with
// the reasons in `errors` when it cannot be shown.
QImage *renderGallery(QQuickView &view, const QString &pictureName, QString &errors)
{
    // Sizes the window to the root item, so the grabbed picture holds the whole gallery.
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(KIVIMO_KIT_FIXTURES "/gallery.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            errors += error.toString() + QLatin1Char('\n');
        return nullptr;
    }
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        errors = QStringLiteral("the gallery window was never exposed");
        return nullptr;
    }
    // The caller owns the returned image; the saved file is only for looking at.
    auto *image = new QImage(view.grabWindow());
    image->save(QStringLiteral(KIVIMO_KIT_PICTURES "/") + pictureName);
    return image;
}

// Renders the gallery once for the whole suite; every test reads pixels from that one shared
// picture and items from that one view.
class Gallery : public ::testing::Test
{
protected:
    // Fonts and the icon source are set before the view loads, so the gallery's first layout
    // already uses them.
    static void SetUpTestSuite()
    {
        registerFonts();
        setAppIconSource(std::make_shared<OneIconSource>());
        s_view = new QQuickView;
        s_image = renderGallery(*s_view, QStringLiteral("kit_gallery.png"), s_errors);
    }

    // If rendering failed, every test stops here with the collected QML errors.
    void SetUp() override { ASSERT_TRUE(s_image) << s_errors.toStdString(); }

    // Also clears the icon source, so suites that run later do not see OneIconSource.
    static void TearDownTestSuite()
    {
        delete s_image;
        s_image = nullptr;
        delete s_view;
        s_view = nullptr;
        setAppIconSource(nullptr);
    }

    // EXPECT_TRUE records a failure that names the missing item but still returns null; callers
    // then ASSERT on the result.
    static QQuickItem *item(const char *name)
    {
        QQuickItem *found = s_view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // The top left of an item in the picture.
    static QPointF origin(QQuickItem *it) { return it->mapToScene(QPointF(0, 0)); }

    // floor picks the pixel that contains a fractional point; for example 12.5 reads pixel 12, so
    // the tests use half-point offsets to land in the middle of a pixel.
    static QColor pixel(QPointF at) { return s_image->pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))); }

    static QQuickView *s_view;
    static QImage *s_image;
    static QString s_errors;
};

QString Gallery::s_errors;

QQuickView *Gallery::s_view = nullptr;
QImage *Gallery::s_image = nullptr;

TEST_F(Gallery, CardBorderIsInsideTheEdgeAndTheShadowOffset)
{
    QQuickItem *card = item("probeCard");
    ASSERT_TRUE(card);
    ASSERT_EQ(card->width(), 120);
    ASSERT_EQ(card->height(), 60);
    const QPointF at = origin(card);
    // Reads along the card's middle row, 30 into its 60-point height.
    const double midY = at.y() + 30;

    // Border 3 inside the left edge, then the fill; outside is the background.
    EXPECT_TRUE(near(pixel({at.x() - 2, midY}), Palette::lavender()));
    EXPECT_TRUE(near(pixel({at.x() + 0.5, midY}), Palette::ink()));
    EXPECT_TRUE(near(pixel({at.x() + 2.5, midY}), Palette::ink()));
    EXPECT_TRUE(near(pixel({at.x() + 4.5, midY}), Palette::paper()));
    // The same on the right, where the shadow then shows for 6 more points.
    EXPECT_TRUE(near(pixel({at.x() + 116.5, midY}), Palette::paper()));
    // At 119.5 it is the border; 124.5 lies in the shadow, which covers 120 to 126; and at 127.5
    // the background shows again.
    EXPECT_TRUE(near(pixel({at.x() + 119.5, midY}), Palette::ink()));
    EXPECT_TRUE(near(pixel({at.x() + 124.5, midY}), Palette::ink()));
    EXPECT_TRUE(near(pixel({at.x() + 127.5, midY}), Palette::lavender()));
    // Shifted down too: nothing beside the card's top, ink below its bottom.
    EXPECT_TRUE(near(pixel({at.x() + 123, at.y() + 3}), Palette::lavender()));
    EXPECT_TRUE(near(pixel({at.x() + 60, at.y() + 64.5}), Palette::ink()));
    EXPECT_TRUE(near(pixel({at.x() + 60, at.y() + 67.5}), Palette::lavender()));
    // The shadow takes no part in layout: the next item starts 28 after the card.
    EXPECT_EQ(origin(item("tagMic")).x() - at.x(), 120 + 28);
}

TEST_F(Gallery, TiltedStickersKeepTheirUnrotatedSize)
{
    QQuickItem *busted = item("busted");
    QQuickItem *flat = item("bustedUnrotated");
    ASSERT_TRUE(busted && flat);
    EXPECT_EQ(busted->rotation(), -4);
    // Rotation does not change an item's width or height, so the tilted sticker matches the flat
    // copy exactly.
    EXPECT_EQ(busted->width(), flat->width());
    EXPECT_EQ(busted->height(), flat->height());
    EXPECT_EQ(busted->width(), busted->implicitWidth());

    QQuickItem *sticker = item("sticker");
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->rotation(), -1);
    EXPECT_EQ(sticker->height(), sticker->implicitHeight());
    // Rotated about its centre: the centre stays where layout put it.
    const QPointF centre = sticker->mapToScene(QPointF(sticker->width() / 2, sticker->height() / 2));
    // A point at the centre, mapped through the rotation, lands at the layout position plus half
    // the width, which holds only when the rotation is about the centre.
    EXPECT_NEAR(centre.x(), sticker->parentItem()->mapToScene(sticker->position()).x() + sticker->width() / 2, 0.01);
}

TEST_F(Gallery, AppIconTileBorderFollowsItsSize)
{
    // A 47-point tile gets a 2-point border and a 48-point tile a 3-point one; half a point inside
    // the border is ink and half a point past it is lavender, for example x + 2.5 and x + 3.5 at
    // 48.
    for (const auto &[name, size, border] : {std::tuple{"appIcon47", 47, 2}, std::tuple{"appIcon48", 48, 3}}) {
        SCOPED_TRACE(name);
        QQuickItem *icon = item(name);
        ASSERT_TRUE(icon);
        QQuickItem *tile = icon->findChild<QQuickItem *>(QStringLiteral("appIconTile"));
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->isVisible());
        EXPECT_EQ(icon->width(), size);
        EXPECT_EQ(tile->width(), size);
        EXPECT_EQ(tile->height(), size);
        const QPointF at = origin(tile);
        const double midY = at.y() + size / 2.0;
        EXPECT_TRUE(near(pixel({at.x() + border - 0.5, midY}), Palette::ink()));
        EXPECT_TRUE(near(pixel({at.x() + border + 0.5, midY}), Palette::lavender()));
    }
}

TEST_F(Gallery, AppIconWithAnImageReachesPastItsSquare)
{
    QQuickItem *icon = item("appIconReal");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 48);
    EXPECT_FALSE(icon->findChild<QQuickItem *>(QStringLiteral("appIconTile"))->isVisible());
    QQuickItem *image = icon->findChild<QQuickItem *>(QStringLiteral("appIconImage"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVisible());
    // The image is 48 / 0.805 ≈ 59.6 wide, larger than the 48-point square, and its centre shows
    // the teal of OneIconSource's rounded square.
    EXPECT_NEAR(image->width(), 48 / 0.805, 1e-9);
    const QPointF centre = icon->mapToScene(QPointF(24, 24));
    EXPECT_TRUE(near(pixel(centre), QColor(0, 150, 136)));
}

TEST_F(Gallery, SegmentedPickerShowsItsSelection)
{
    auto segmentCorner = [](QQuickItem *picker, int index) {
        // The segments are the row's children, after the ink background.
        QQuickItem *row = picker->childItems().at(1);
        QQuickItem *segment = row->childItems().at(index);
        // Five points in from the segment's corner, so the sample falls inside the segment's fill.
        return segment->mapToScene(QPointF(5, 5));
    };

    QQuickItem *selected = item("pickerSelected");
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->property("selectedIndex").toInt(), 1);
    EXPECT_TRUE(near(pixel(segmentCorner(selected, 0)), Palette::paper()));
    EXPECT_TRUE(near(pixel(segmentCorner(selected, 1)), Palette::ink()));
    EXPECT_TRUE(near(pixel(segmentCorner(selected, 2)), Palette::paper()));

    QQuickItem *unknown = item("pickerUnknown");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->property("selectedIndex").toInt(), -1);
    EXPECT_TRUE(near(pixel(segmentCorner(unknown, 0)), Palette::paper()));
    EXPECT_TRUE(near(pixel(segmentCorner(unknown, 1)), Palette::paper()));
    // Without fill the picker is as wide as its segments.
    EXPECT_EQ(unknown->width(), unknown->implicitWidth());

    // With fill the segments share the whole row.
    QQuickItem *fill = item("pickerFill");
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->property("selectedIndex").toInt(), 0);
    QQuickItem *row = fill->childItems().at(1);
    QQuickItem *last = row->childItems().at(2);
    // The last segment's right edge lies at x 457 in picker coordinates, and the first segment is
    // as wide as the last, so the segments share the row evenly.
    EXPECT_NEAR(last->mapToItem(fill, QPointF(last->width(), 0)).x(), 460 - 3, 0.01);
    EXPECT_NEAR(row->childItems().at(0)->width(), last->width(), 0.01);
}

TEST_F(Gallery, SwitchesShowOnOffAndDisabled)
{
    auto knobCentre = [](const char *name) {
        QQuickItem *knob = item(name)->findChild<QQuickItem *>(QStringLiteral("inkSwitchKnob"));
        return knob->mapToScene(QPointF(9, 9));
    };
    auto trackPoint = [](const char *name, double x) {
        QQuickItem *track = item(name)->findChild<QQuickItem *>(QStringLiteral("inkSwitchTrack"));
        return track->mapToScene(QPointF(x, 16));
    };
    QQuickItem *on = item("switchOn");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->height(), 44);
    EXPECT_EQ(on->width(), 52);

    // On: knob at the trailing end of the 52-wide track, lime around it.
    EXPECT_NEAR(knobCentre("switchOn").x() - origin(on).x(), 3 + 4 + 20 + 9, 0.01);
    EXPECT_TRUE(near(pixel(knobCentre("switchOn")), Palette::ink()));
    EXPECT_TRUE(near(pixel(trackPoint("switchOn", 10)), Palette::lime()));
    // Off: knob at the leading end on paper.
    EXPECT_NEAR(knobCentre("switchOff").x() - origin(item("switchOff")).x(), 3 + 4 + 9, 0.01);
    EXPECT_TRUE(near(pixel(trackPoint("switchOff", 40)), Palette::paper()));
    // Disabled: still on, at 0.35 opacity over the background.
    EXPECT_NEAR(knobCentre("switchDisabled").x() - origin(item("switchDisabled")).x(), 36, 0.01);
    // The disabled colours are the normal ones at 0.35 alpha over the lavender background,
    // computed with over().
    EXPECT_TRUE(near(pixel(trackPoint("switchDisabled", 10)), over(Palette::lime(), 0.35, Palette::lavender())));
    EXPECT_TRUE(near(pixel(knobCentre("switchDisabled")), over(Palette::ink(), 0.35, Palette::lavender())));
}

TEST_F(Gallery, WideButtonFacesFillTheRowAndKeepTheirHeight)
{
    for (const char *name : {"actionPrimary", "actionSecondary"}) {
        QQuickItem *label = item(name);
        ASSERT_TRUE(label);
        EXPECT_GE(label->height(), 54) << name;
        // Both buttons are at least 54 high and are stretched wider than their implicit width.
        EXPECT_GT(label->width(), label->implicitWidth()) << name;
    }
}

TEST_F(Gallery, ScrollKnobDrawsInMutedAtReducedStrength)
{
    QQuickItem *legacy = item("scrollLegacy");
    ASSERT_TRUE(legacy);
    QQuickItem *knob = legacy->findChild<QQuickItem *>(QStringLiteral("slimKnob"));
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->width(), 5);
    QQuickItem *bar = knob->parentItem()->parentItem();
    EXPECT_EQ(bar->width(), 9);
    // Centred in the bar, which is at the view's right edge.
    EXPECT_EQ(knob->mapToItem(legacy, QPointF(0, 0)).x(), legacy->width() - 9 + 2);
    const QPointF centre = knob->mapToScene(QPointF(2.5, knob->height() / 2));
    // Expected to be muted at 0.55 over paper, allowing a difference of 2.
    EXPECT_TRUE(near(pixel(centre), over(Palette::muted(), 0.55, Palette::paper()), 2));

    // The overlay style shows nothing before the first scroll.
    QQuickItem *overlay = item("scrollOverlay");
    ASSERT_TRUE(overlay);
    QQuickItem *hiddenKnob = overlay->findChild<QQuickItem *>(QStringLiteral("slimKnob"));
    ASSERT_TRUE(hiddenKnob);
    // Where a knob would be drawn, the overlay style shows only paper.
    EXPECT_TRUE(near(pixel(hiddenKnob->mapToScene(QPointF(2.5, 10))), Palette::paper()));
}

TEST_F(Gallery, GutterKeepsTheContentOffBothSides)
{
    QQuickItem *view = item("scrollLegacy");
    ASSERT_TRUE(view);
    QQuickItem *content = qvariant_cast<QQuickItem *>(view->property("content"));
    ASSERT_TRUE(content);
    // The content sits 14 in from the left and is 2 × 14 narrower than the view, so the same
    // gutter keeps it off both sides.
    EXPECT_EQ(content->mapToItem(view, QPointF(0, 0)).x(), 14);
    EXPECT_EQ(content->width(), view->width() - 2 * 14);
}

// Without the shipped fonts every text falls back to the system font and the
// kit still lays out.
TEST(GalleryWithoutFonts, LaysOutInSystemFonts)
{
    // Runs only while Archivo Black has not been registered in this process; otherwise it skips,
    // since fonts cannot be unregistered.
    if (installedFontFamilies().contains(QStringLiteral("Archivo Black")))
        GTEST_SKIP() << "the shipped fonts are already registered in this process";
    QQuickView view;
    QString errors;
    // The unique_ptr takes ownership of the image returned by renderGallery.
    std::unique_ptr<QImage> image(renderGallery(view, QStringLiteral("kit_gallery_system_fonts.png"), errors));
    ASSERT_TRUE(image) << errors.toStdString();
    QQuickItem *label = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("actionPrimary"));
    ASSERT_TRUE(label);
    EXPECT_GE(label->height(), 54);
    QQuickItem *busted = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("busted"));
    ASSERT_TRUE(busted);
    // A width above 16 shows the sticker still sizes to its text in the system font.
    EXPECT_GT(busted->width(), 16);
}

} // namespace
