// SPDX-License-Identifier: MIT
#include "kit/font_roles.h"
#include "kit/register_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The body and display families the tests pass to FontRoles and compare results against.
const QString SpaceGrotesk = QStringLiteral("Space Grotesk");
const QString ArchivoBlack = QStringLiteral("Archivo Black");

TEST(FontRoles, CustomFamiliesWhenInstalled)
{
    // The installed families are passed in directly, so the result does not depend on the machine;
    // the display role comes back at Normal weight whatever family it gets.
    const FontRoles roles({SpaceGrotesk, ArchivoBlack, QStringLiteral("DejaVu Sans")});
    const QFont body = roles.textFont(13, QFont::Bold);
    EXPECT_EQ(body.family(), SpaceGrotesk);
    EXPECT_EQ(body.pixelSize(), 13);
    EXPECT_EQ(body.weight(), QFont::Bold);
    const QFont display = roles.displayFont(22);
    EXPECT_EQ(display.family(), ArchivoBlack);
    EXPECT_EQ(display.pixelSize(), 22);
    EXPECT_EQ(display.weight(), QFont::Normal);
}

TEST(FontRoles, SystemFontsWhenMissing)
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // With no families at all, both roles fall back to the system general font; the display role,
    // missing its family, takes Black weight in place of Normal.
    const FontRoles none({});
    EXPECT_EQ(none.textFont(13, QFont::Medium).family(), system.family());
    EXPECT_EQ(none.textFont(13, QFont::Medium).weight(), QFont::Medium);
    const QFont display = none.displayFont(22);
    EXPECT_EQ(display.family(), system.family());
    EXPECT_EQ(display.weight(), QFont::Black);
    EXPECT_EQ(display.pixelSize(), 22);

    // Each role checks its own family.
    const FontRoles bodyOnly({SpaceGrotesk});
    EXPECT_EQ(bodyOnly.textFont(14, QFont::Normal).family(), SpaceGrotesk);
    EXPECT_EQ(bodyOnly.displayFont(12).family(), system.family());
    EXPECT_EQ(bodyOnly.displayFont(12).weight(), QFont::Black);
}

TEST(FontRoles, ShippedFontsRegisterAndAreUsed)
{
    // Skipped when the shipped fonts are absent; otherwise the count expects four registered from
    // that folder.
    const QString folder = kivimoShareDir(QStringLiteral("fonts"));
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("ArchivoBlack-Regular.ttf"))))
        GTEST_SKIP() << "no fonts in " << folder.toStdString() << " (scripts/fetch-fonts could not fetch them)";

    EXPECT_EQ(registerFonts(folder), 4);
    const QStringList database = QFontDatabase::families();
    ASSERT_TRUE(database.contains(SpaceGrotesk));
    ASSERT_TRUE(database.contains(ArchivoBlack));
    // The family set is read once per process; if it was read before the registration above, it
    // lacks Archivo Black and the rest cannot be checked.
    if (!installedFontFamilies().contains(ArchivoBlack))
        GTEST_SKIP() << "the family set was taken earlier in this process";

    const FontRoles &roles = FontRoles::process();
    for (const int weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
        // QFontInfo reports the font actually matched rather than the one requested, so this shows
        // the shipped files supply each of the three weights.
        const QFontInfo body(roles.textFont(13, weight));
        EXPECT_EQ(body.family(), SpaceGrotesk) << weight;
        EXPECT_EQ(body.weight(), weight);
    }
    const QFontInfo display(roles.displayFont(22));
    EXPECT_EQ(display.family(), ArchivoBlack);
    EXPECT_EQ(display.styleName(), QStringLiteral("Regular"));
}

TEST(FontRoles, EmptyFontFolderFallsBack)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // An empty folder and a folder that does not exist both register nothing and report 0.
    EXPECT_EQ(registerFonts(empty.path()), 0);
    EXPECT_EQ(registerFonts(empty.filePath(QStringLiteral("missing"))), 0);

    const QSet<QString> &families = installedFontFamilies();
    if (families.contains(SpaceGrotesk))
        GTEST_SKIP() << "Space Grotesk is installed on this system or registered earlier in this process";
    const QFontInfo body(FontRoles::process().textFont(13, QFont::Bold));
    EXPECT_NE(body.family(), SpaceGrotesk);
    EXPECT_EQ(body.weight(), QFont::Bold);
    const QFontInfo display(FontRoles::process().displayFont(22));
    EXPECT_NE(display.family(), ArchivoBlack);
}

TEST(FontRoles, FamiliesAreTakenOnce)
{
    // The family set is read first, then the fonts are registered; the test skips if the set
    // already had them or if nothing registered.
    const QSet<QString> before = installedFontFamilies();
    const QString folder = kivimoShareDir(QStringLiteral("fonts"));
    if (before.contains(ArchivoBlack) || registerFonts(folder) == 0)
        GTEST_SKIP() << "needs the shipped fonts, not yet registered";
    // Fonts registered after the first request are never picked up.
    EXPECT_FALSE(installedFontFamilies().contains(ArchivoBlack));
    EXPECT_NE(FontRoles::process().displayFont(22).family(), ArchivoBlack);
}

} // namespace
