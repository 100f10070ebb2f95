// SPDX-License-Identifier: MIT
#include "kit/kit.h"

#include <cmath>
#include <limits>

#include <QColor>
#include <QLocale>

#include <gtest/gtest.h>

#include "kit/logo_drawing.h"
#include "kit/palette.h"

namespace {

TEST(Kit, SectionTitleUpperCasesTheSameInEveryLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // A Turkish mapping would give "İ" for "i"; the default mapping keeps "I",
    // and "ß" becomes "SS".
    EXPECT_EQ(Kit::sectionTitle(QStringLiteral("this week's mix ß")), QStringLiteral("THIS WEEK'S MIX SS"));
    QLocale::setDefault(previous);
}

TEST(Kit, SensorTagsByRawString)
{
    struct Case
    {
        const char *sensor;
        const char *title;
        QColor fill;
        QColor ink;
    };
    const Case cases[] = {
        {"mic", "MIC", Palette::orange(), Palette::ink()},
        {"camera", "CAM", Palette::violet(), Palette::paper()},
        {"network", "NET", Palette::lavender(), Palette::ink()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sensor);
        EXPECT_EQ(Kit::sensorTagTitle(QLatin1String(c.sensor)), QLatin1String(c.title));
        EXPECT_EQ(Kit::sensorTagFill(QLatin1String(c.sensor)), c.fill);
        EXPECT_EQ(Kit::sensorTagInk(QLatin1String(c.sensor)), c.ink);
    }
    EXPECT_TRUE(Kit::sensorTagTitle(QStringLiteral("Mic")).isEmpty());
    EXPECT_TRUE(Kit::sensorTagTitle(QString()).isEmpty());
}

TEST(Kit, AppIconTileBorderThickensFromSize48)
{
    EXPECT_EQ(Kit::appIconTileBorder(20), 2);
    EXPECT_EQ(Kit::appIconTileBorder(47), 2);
    EXPECT_EQ(Kit::appIconTileBorder(47.9), 2);
    EXPECT_EQ(Kit::appIconTileBorder(48), 3);
    EXPECT_EQ(Kit::appIconTileBorder(96), 3);
}

TEST(Kit, SegmentIndexMatchesValueAndType)
{
    const QVariantList periods{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")};
    EXPECT_EQ(Kit::segmentIndex(periods, QStringLiteral("week")), 1);
    EXPECT_EQ(Kit::segmentIndex(periods, QStringLiteral("year")), -1);
    EXPECT_EQ(Kit::segmentIndex(periods, QVariant()), -1);
    EXPECT_EQ(Kit::segmentIndex({}, QStringLiteral("day")), -1);

    const QVariantList days{1, 7, 30};
    EXPECT_EQ(Kit::segmentIndex(days, 30), 2);
    EXPECT_EQ(Kit::segmentIndex(days, QStringLiteral("7")), -1);
}

TEST(Kit, GutterContentWidthIsNeverNegative)
{
    EXPECT_EQ(Kit::gutterContentWidth(300, 20), 260);
    EXPECT_EQ(Kit::gutterContentWidth(40, 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(30, 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(std::numeric_limits<double>::quiet_NaN(), 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(300, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Kit, SymbolSourceTakesPlainNamesOnly)
{
    EXPECT_EQ(Kit::symbolSource(QStringLiteral("arrow.down.circle"), QStringLiteral("/icons")),
              QUrl::fromLocalFile(QStringLiteral("/icons/arrow.down.circle.svg")));
    EXPECT_EQ(Kit::symbolSource(QStringLiteral("xmark"), QStringLiteral("/icons")),
              QUrl::fromLocalFile(QStringLiteral("/icons/xmark.svg")));
    for (const char *name : {"", "../fonts/x", "a/b", ".hidden", "x..y", "X"})
        EXPECT_TRUE(Kit::symbolSource(QLatin1String(name), QStringLiteral("/icons")).isEmpty()) << name;
}

} // namespace

namespace {

TEST(LogoDrawing, FingertipsBulgeUpOverTheBand)
{
    const QPainterPath tips = LogoDrawing::fingers(1);
    // The highest fingertips start at 43 and round off 4 above that.
    const QRectF bounds = tips.boundingRect();
    EXPECT_NEAR(bounds.top(), 39, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 52, 1e-9);
    EXPECT_NEAR(bounds.left(), 14, 1e-9);
    EXPECT_NEAR(bounds.right(), 82, 1e-9);
    // Scaled with the drawing's unit.
    EXPECT_NEAR(LogoDrawing::fingers(0.5).boundingRect().top(), 19.5, 1e-9);
    // Four open fingertips, each its own sub-path.
    int starts = 0;
    for (int i = 0; i < tips.elementCount(); ++i)
        starts += tips.elementAt(i).isMoveTo() ? 1 : 0;
    EXPECT_EQ(starts, 4);
}

} // namespace
