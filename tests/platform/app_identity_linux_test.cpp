// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/identity/app_identity.h"
#include "platform/desktop/desktop_entry_workspace.h"
#include "core/identity/plist_bundle.h"

namespace {

// Wraps entries in the XML header and a top-level dict, the form every Info.plist written here
// takes.
QByteArray plist(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

QByteArray identified(const QByteArray &id)
{
    return plist("<key>CFBundleIdentifier</key><string>" + id + "</string>");
}

// App identity over real bundle directories and desktop entries in a
// temporary folder.
class AppIdentityLinuxTest : public ::testing::Test
{
protected:
    // The layout holds an app with an XPC service inside it and a helper app deep inside a
    // framework. It also holds the network system extension, whose plist carries a
    // NetworkExtension dict, and another extension without one. The rest are a bundle whose plist
    // is cut in half, a bare executable outside any bundle, and two desktop entries under
    // home/applications.
    void SetUp() override
    {
        bundle("Applications/A.app", identified("com.example.A"));
        bundle("Applications/A.app/Contents/XPCServices/B.xpc", identified("com.example.B"));
        file("Applications/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/B");
        file("Applications/A.app/Contents/MacOS/A");

        bundle("Library/Frameworks/F.framework/Versions/A/Helpers/H.app",
               plist("<key>CFBundleIdentifier</key><string>com.example.H</string>"
                     "<key>CFBundleDisplayName</key><string>Helper</string>"));
        file("Library/Frameworks/F.framework/Versions/A/Helpers/H.app/Contents/MacOS/H");

        bundle("Library/SystemExtensions/io.kivimo.Kivimo.network.systemextension",
               plist("<key>CFBundleIdentifier</key><string>io.kivimo.Kivimo.network</string>"
                     "<key>NetworkExtension</key><dict><key>NEMachServiceName</key><string>x</string></dict>"));
        file("Library/SystemExtensions/io.kivimo.Kivimo.network.systemextension/Contents/MacOS/n");
        bundle("Library/SystemExtensions/com.example.Other.systemextension", identified("com.example.Other"));

        // Half of a well-formed plist ends inside its dict, so no identifier can be read from it.
        const QByteArray valid = identified("com.example.Broken");
        bundle("Applications/com.example.Broken.app", valid.left(valid.size() / 2));
        file("usr/sbin/sshd");

        desktop("home", "org.example.Recorder", "[Desktop Entry]\nType=Application\nName=Sound Recorder\n");
        desktop("home", "org.example.Nameless", "[Desktop Entry]\nType=Application\nIcon=x\n");
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // Only Contents/Info.plist is written; executables inside the bundle are added separately with
    // file().
    void bundle(const QString &relative, const QByteArray &infoPlist)
    {
        QDir().mkpath(path(relative + "/Contents"));
        QFile f(path(relative + "/Contents/Info.plist"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(infoPlist);
    }

    // Writes nothing: only the file's existence and its place in the tree matter.
    void file(const QString &relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    void desktop(const QString &dir, const QString &id, const QByteArray &content)
    {
        QDir().mkpath(path(dir + "/applications"));
        QFile f(path(dir + "/applications/" + id + ".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_root;
    PlistBundle m_bundle;
    // Desktop entries are looked up only in the temporary home folder.
    DesktopEntryWorkspace m_workspace{{m_root.filePath("home")}, QString()};
    // Declared after m_bundle and m_workspace because members are built in declaration order and
    // this one is built from both.
    AppIdentity m_identity{m_bundle, m_workspace};
};

// bundlePath stops at the innermost bundle, B.xpc, yet appForPath resolves both the service and
// A's own executable to the enclosing A.app. nameFromPath still takes the service's own name, B.
TEST_F(AppIdentityLinuxTest, AnXpcServiceCountsForTheAppAroundIt)
{
    const QString service = path("Applications/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/B");
    EXPECT_EQ(AppIdentity::bundlePath(service), path("Applications/A.app/Contents/XPCServices/B.xpc"));
    EXPECT_EQ(m_identity.appForPath(service), (PathApp{"com.example.A", "A"}));
    EXPECT_EQ(m_identity.appForPath(path("Applications/A.app/Contents/MacOS/A")), (PathApp{"com.example.A", "A"}));
    EXPECT_EQ(m_identity.nameFromPath(service), u"B");
}

// The nearest enclosing bundle is H.app inside a framework. It is identified by its path rather
// than its com.example.H identifier, and named by its CFBundleDisplayName.
TEST_F(AppIdentityLinuxTest, AnAppInsideAFrameworkIsItsInnermostBundleByPath)
{
    const QString helper = path("Library/Frameworks/F.framework/Versions/A/Helpers/H.app");
    EXPECT_EQ(m_identity.appForPath(helper + "/Contents/MacOS/H"), (PathApp{helper, "Helper"}));
}

// The network extension yields no app, whether asked by its executable or by the bundle folder
// itself. The other extension is identified by its path and named after the bundle without its
// suffix, even for an executable that was never created.
TEST_F(AppIdentityLinuxTest, ANetworkSystemExtensionIsNoAppButAnyOtherExtensionIs)
{
    EXPECT_FALSE(m_identity.appForPath(
        path("Library/SystemExtensions/io.kivimo.Kivimo.network.systemextension/Contents/MacOS/n")));
    EXPECT_FALSE(m_identity.appForPath(path("Library/SystemExtensions/io.kivimo.Kivimo.network.systemextension")));

    const QString other = path("Library/SystemExtensions/com.example.Other.systemextension");
    EXPECT_EQ(m_identity.appForPath(other + "/Contents/MacOS/o"), (PathApp{other, "Other"}));
}

// A file outside any bundle is its own app: the path identifies it, its file name names it, and it
// gets the generic executable icon.
TEST_F(AppIdentityLinuxTest, BareExecutablesAndUnreadableBundlesFallBack)
{
    const QString sshd = path("usr/sbin/sshd");
    EXPECT_EQ(m_identity.appForPath(sshd), (PathApp{sshd, "sshd"}));
    EXPECT_EQ(m_identity.displayName(sshd), u"sshd");
    EXPECT_EQ(m_identity.appIcon(sshd), IconSource{"application-x-executable"});

    // A truncated Info.plist has no identifier: the app is known by its path.
    const QString broken = path("Applications/com.example.Broken.app");
    // The name is the bundle's base name without .app.
    EXPECT_EQ(m_identity.appForPath(broken + "/Contents/MacOS/b"), (PathApp{broken, "Broken"}));
    // A path whose app bundle is not there at all.
    EXPECT_EQ(m_identity.appForPath("/nowhere/Gone.app/Contents/MacOS/Gone"), (PathApp{"/nowhere/Gone.app", "Gone"}));
}

// The Recorder entry supplies its Name, while an entry without Name, and an id with no entry, fall
// back to the id itself. The Nameless entry, despite its Icon key, yields no icon, and "?" gives
// "Unknown app" and no icon.
TEST_F(AppIdentityLinuxTest, DisplayNameAndIconThroughDesktopEntries)
{
    EXPECT_EQ(m_identity.displayName("org.example.Recorder"), u"Sound Recorder");
    EXPECT_EQ(m_identity.appIcon("org.example.Recorder"), IconSource{"application-x-executable"});
    EXPECT_EQ(m_identity.displayName("org.example.Nameless"), u"org.example.Nameless");
    EXPECT_FALSE(m_identity.appIcon("org.example.Nameless"));
    EXPECT_EQ(m_identity.displayName("org.example.Missing"), u"org.example.Missing");
    EXPECT_EQ(m_identity.displayName("?"), u"Unknown app");
    EXPECT_FALSE(m_identity.appIcon("?"));
}

} // namespace
