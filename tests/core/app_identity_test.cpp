// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/identity/app_identity.h"
#include "support/memory_bundle.h"
#include "support/memory_workspace.h"

namespace {

// Fixture sharing one AppIdentity with in-memory bundle and workspace fakes that each test fills
// before querying. Members are built in declaration order, so m_bundle and m_workspace must stay
// above m_identity, which receives both at construction.
class AppIdentityTest : public ::testing::Test
{
protected:
    MemoryBundle m_bundle;
    MemoryWorkspace m_workspace;
    AppIdentity m_identity{m_bundle, m_workspace};
};

// bundlePath is static and needs no fakes. The table fixes its rules: the innermost component
// ending in .app, .xpc, .appex, .bundle or .systemextension is the bundle, so the XPC service
// inside A.app wins over A.app. Repeated and trailing slashes are collapsed, a bare ".app" name
// still counts, and suffixes match case-sensitively, so .APP, .application and .framework give
// nullopt, as do the root and the empty path.
TEST(AppIdentityBundlePath, IsTheInnermostBundleComponent)
{
    struct Case
    {
        const char *path;
        std::optional<QString> bundle;
    };
    const Case cases[] = {
        {"/Applications/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/B",
         "/Applications/A.app/Contents/XPCServices/B.xpc"},
        {"/Applications/A.app/Contents/MacOS/A", "/Applications/A.app"},
        {"/Applications/A.app", "/Applications/A.app"},
        {"/Applications/A.app/", "/Applications/A.app"},
        {"//Applications//A.app//Contents", "/Applications/A.app"},
        {"/L/S.systemextension/Contents/MacOS/s", "/L/S.systemextension"},
        {"/a/P.appex/x", "/a/P.appex"},
        {"/a/Q.bundle/x", "/a/Q.bundle"},
        {"/opt/.app/x", "/opt/.app"},
        {"/usr/sbin/sshd", std::nullopt},
        {"/a/B.APP/x", std::nullopt},
        {"/a/B.application/x", std::nullopt},
        {"/a/B.framework/x", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AppIdentity::bundlePath(QString::fromUtf8(c.path)), c.bundle);
    }
}

// An installed id takes its workspace entry's name with one trailing ".app" removed, so
// "Mail.apps" is kept whole. "?" becomes a fixed label, an id the workspace lacks comes back
// unchanged, and a path yields the last dotted part of its file name, "com.example.tool" giving
// "tool".
TEST_F(AppIdentityTest, DisplayNameOfUnknownPathAndInstalledApps)
{
    m_workspace.install("org.example.Recorder", "/usr/share/applications/org.example.Recorder.desktop", "Recorder.app");
    m_workspace.install("org.example.Mail", "/usr/share/applications/org.example.Mail.desktop", "Mail.apps");

    EXPECT_EQ(m_identity.displayName("?"), u"Unknown app");
    EXPECT_EQ(m_identity.displayName("org.example.Recorder"), u"Recorder") << "a trailing .app is dropped";
    EXPECT_EQ(m_identity.displayName("org.example.Mail"), u"Mail.apps");
    EXPECT_EQ(m_identity.displayName("org.example.NotInstalled"), u"org.example.NotInstalled");
    EXPECT_EQ(m_identity.displayName("/usr/bin/com.example.tool"), u"tool");
}

// nameFromPath finds the bundle as bundlePath does and takes CFBundleDisplayName only when it is
// non-empty text. A number, an empty string or a bundle the fake does not hold falls back to the
// bundle's file name without suffix and dotted prefix, "com.example.Numbered.app" giving
// "Numbered"; a path outside any bundle gives its file name.
TEST_F(AppIdentityTest, NameFromPathPrefersATextDisplayNameThenTheBundleFileName)
{
    m_bundle.add("/A/Named.app", {{"CFBundleDisplayName", "com.example.Fancy Name"}});
    m_bundle.add("/A/com.example.Numbered.app", {{"CFBundleDisplayName", 42}});
    m_bundle.add("/A/com.example.Blank.app", {{"CFBundleDisplayName", QString()}});
    m_bundle.add("/A/com.example.Dotted.app", {{"CFBundleDisplayName", "a.b.Dotted.Name"}});

    EXPECT_EQ(m_identity.nameFromPath("/A/Named.app/Contents/MacOS/x"), u"com.example.Fancy Name");
    EXPECT_EQ(m_identity.nameFromPath("/A/com.example.Numbered.app/Contents/MacOS/x"), u"Numbered");
    EXPECT_EQ(m_identity.nameFromPath("/A/com.example.Blank.app"), u"Blank");
    // A dotted display name is shortened too, "a.b.Dotted.Name" becoming "Dotted Name", while a
    // display name holding a space is kept whole.
    EXPECT_EQ(m_identity.nameFromPath("/A/com.example.Dotted.app"), u"Dotted Name");
    EXPECT_EQ(m_identity.nameFromPath("/A/com.example.Missing.app/x"), u"Missing") << "a bundle that does not open";
    EXPECT_EQ(m_identity.nameFromPath("/usr/sbin/sshd"), u"sshd");
}

// appIcon gives the generic executable icon to both paths, inside a bundle or not. A known id gets
// the icon listed in its entry, and an unknown id or "?" gets an empty IconSource, which tests
// false.
TEST_F(AppIdentityTest, AppIconIsGenericForPathsTheAppsOwnForInstalledAppsAndNoneOtherwise)
{
    m_workspace.install("org.example.Recorder", "/apps/org.example.Recorder.desktop", "Recorder", {"audio-input"});

    EXPECT_EQ(m_identity.appIcon("/usr/sbin/sshd"), MemoryWorkspace::ExecutableIcon);
    EXPECT_EQ(m_identity.appIcon("/Applications/A.app/Contents/MacOS/A"), MemoryWorkspace::ExecutableIcon);
    EXPECT_EQ(m_identity.appIcon("org.example.Recorder"), IconSource{"audio-input"});
    EXPECT_FALSE(m_identity.appIcon("org.example.Missing"));
    EXPECT_FALSE(m_identity.appIcon("?"));
}

// A Linux program that the desktop launches is one app, under the entry's id
// and name, whether it records or goes online.
TEST_F(AppIdentityTest, AppForPathTakesTheAppTheDesktopLaunchesWithTheProgram)
{
    m_workspace.install("org.example.Recorder", "/usr/share/applications/org.example.Recorder.desktop", "Recorder");
    m_workspace.installProgram("/opt/recorder/bin/recorder", "org.example.Recorder");
    // installProgram records which entry launches a program, so appForPath reports that entry's id
    // and name; a program no entry launches is keyed by its own path and named by its file name.
    EXPECT_EQ(m_identity.appForPath("/opt/recorder/bin/recorder"), (PathApp{"org.example.Recorder", "Recorder"}));
    EXPECT_EQ(m_identity.appForPath("/usr/bin/curl"), (PathApp{"/usr/bin/curl", "curl"}));
    // Bundles keep their own rules.
    m_workspace.installProgram("/opt/B.xpc/b", "org.example.Other");
    // The launcher mapping does not override a bundle: the program inside B.xpc is keyed by the
    // bundle path.
    EXPECT_EQ(m_identity.appForPath("/opt/B.xpc/b")->bundleID, "/opt/B.xpc");
}

} // namespace
