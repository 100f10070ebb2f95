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

// Makes Turkish the default locale for the length of the test, so Kit::sectionTitle must
// upper-case in the same way whatever the locale is.
TEST(Kit, SectionTitleUpperCasesTheSameInEveryLocale)
{
    // Keeps the default locale so the final line can put it back; EXPECT_EQ, unlike ASSERT_EQ,
    // lets that line run even when the check fails, so Turkish cannot stay set for later tests in
    // the process.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // A Turkish mapping would give "İ" for "i"; the default mapping keeps "I",
    // and "ß" becomes "SS".
    EXPECT_EQ(Kit::sectionTitle(QStringLiteral("this week's mix ß")), QStringLiteral("THIS WEEK'S MIX SS"));
    QLocale::setDefault(previous);
}

// Each sensor maps to a title, a fill and an ink only through its exact lower-case string: "Mic"
// and a null string both give an empty title.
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
        // Labels any failure inside the loop with the sensor being checked.
        SCOPED_TRACE(c.sensor);
        EXPECT_EQ(Kit::sensorTagTitle(QLatin1String(c.sensor)), QLatin1String(c.title));
        EXPECT_EQ(Kit::sensorTagFill(QLatin1String(c.sensor)), c.fill);
        EXPECT_EQ(Kit::sensorTagInk(QLatin1String(c.sensor)), c.ink);
    }
    EXPECT_TRUE(Kit::sensorTagTitle(QStringLiteral("Mic")).isEmpty());
    EXPECT_TRUE(Kit::sensorTagTitle(QString()).isEmpty());
}

// The border is 2 below 48 and 3 from 48 up; 47.9 shows that a fractional size just under 48 still
// gets the thin border.
TEST(Kit, AppIconTileBorderThickensFromSize48)
{
    EXPECT_EQ(Kit::appIconTileBorder(20), 2);
    EXPECT_EQ(Kit::appIconTileBorder(47), 2);
    EXPECT_EQ(Kit::appIconTileBorder(47.9), 2);
    EXPECT_EQ(Kit::appIconTileBorder(48), 3);
    EXPECT_EQ(Kit::appIconTileBorder(96), 3);
}

// segmentIndex gives the position of the selection in the options, or -1 when it is absent or null
// or the list is empty; true against {1, 7} gives -1, so a bool is not matched to the number it
// would convert to.
TEST(Kit, SegmentIndexMatchesOtherValuesOfTheSameType)
{
    const QVariantList periods{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")};
    EXPECT_EQ(Kit::segmentIndex(periods, QStringLiteral("week")), 1);
    EXPECT_EQ(Kit::segmentIndex(periods, QStringLiteral("year")), -1);
    EXPECT_EQ(Kit::segmentIndex(periods, QVariant()), -1);
    EXPECT_EQ(Kit::segmentIndex({}, QStringLiteral("day")), -1);

    EXPECT_EQ(Kit::segmentIndex({true, false}, false), 1);
    EXPECT_EQ(Kit::segmentIndex({1, 7}, true), -1);
}

// Numbers of different kinds match when their values are equal, and only then. 7.5 has no
// whole-number equal, and text never matches a number. NaN never equals itself. 9007199254740993
// cannot be held exactly in a double, whose nearest value is 2^53, so a comparison through double
// would wrongly match. The largest quint64 would equal -1 after a wrapping cast. 2^63 is above the
// qint64 range but still matches 0x1p63.
TEST(Kit, SegmentIndexComparesNumbersByValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariantList days{1, 7, 30};
    const QVariantList realDays{1.0, 7.0, 30.0};
    struct Case
    {
        const char *name;
        QVariantList options;
        QVariant selection;
        int index;
    };
    const Case cases[] = {
        {"int with int", days, 30, 2},
        {"int with double", days, 7.0, 1},
        {"int with qint64", days, qint64(30), 2},
        {"int with unsigned", days, 7u, 1},
        {"int with float", days, 1.0f, 0},
        {"int with Math.round", days, std::round(6.6), 1},
        {"int with a fraction", days, 7.5, -1},
        {"double with int", realDays, 7, 1},
        {"double with qint64", realDays, qint64(1), 0},
        {"text with a number", {QStringLiteral("1"), QStringLiteral("7")}, 1, -1},
        {"number with text", days, QStringLiteral("1"), -1},
        {"NaN", {1.0, nan}, nan, -1},
        {"no whole number near 2^53", {qint64(9007199254740993)}, 9007199254740992.0, -1},
        {"the largest unsigned", {std::numeric_limits<quint64>::max()}, -1, -1},
        {"2^63", {quint64(1) << 63}, 0x1p63, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Kit::segmentIndex(c.options, c.selection), c.index) << c.name;
}

// The margin is taken off both sides: 300 - 2 * 20 = 260. 40 - 40 gives 0, and 30 - 40 = -10 is
// clamped to 0; NaN in either argument also gives 0.
TEST(Kit, GutterContentWidthIsNeverNegative)
{
    EXPECT_EQ(Kit::gutterContentWidth(300, 20), 260);
    EXPECT_EQ(Kit::gutterContentWidth(40, 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(30, 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(std::numeric_limits<double>::quiet_NaN(), 20), 0);
    EXPECT_EQ(Kit::gutterContentWidth(300, std::numeric_limits<double>::quiet_NaN()), 0);
}

// A plain lower-case name becomes a local file URL of the form dir/name.svg. An empty name, one
// with a slash, a leading dot, "..", or upper case gives an empty URL.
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

// At unit 1 the fingertips span 14..82 across and 39..52 down. At unit 0.5 the top is 39 * 0.5 =
// 19.5. Each sub-path begins with a move-to, so counting move-to elements counts the fingertips.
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
