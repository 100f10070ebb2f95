// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/desktop_entry_workspace.h"
#include "support/event_loop.h"

namespace {

// Each test gets a fresh temporary root holding three data folders, home, system and flatpak,
// which the workspace searches in that order.
class DesktopEntryWorkspaceTest : public ::testing::Test
{
protected:
    // Writes <dir>/applications/<id>.desktop.
    QString write(const QString &dir, const QString &id, const QByteArray &content)
    {
        // Missing parent folders are made too, so a test can write into any of the three folders
        // first.
        const QString folder = m_root.filePath(dir + QStringLiteral("/applications"));
        QDir().mkpath(folder);
        const QString path = folder + u'/' + id + QStringLiteral(".desktop");
        QFile f(path);
        // EXPECT rather than ASSERT, because a fatal gtest assertion may only appear in a function
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    DesktopEntryWorkspace workspace(const QString &locale = {}) const
    {
        // The list order sets precedence, so an entry under home hides one with the same
        // identifier under system or flatpak. An empty locale falls back to the plain Name key.
        return DesktopEntryWorkspace({m_root.filePath("home"), m_root.filePath("system"), m_root.filePath("flatpak")},
                                     locale);
    }

    QTemporaryDir m_root;
};

TEST_F(DesktopEntryWorkspaceTest, FindsAnAppInTheFirstFolderThatHasItsEntry)
{
    write("system", "org.example.Recorder", "[Desktop Entry]\nType=Application\nName=System Recorder\n");
    // Written after the system entry, yet it wins: precedence comes from folder order, not from
    // which file was written last.
    const QString mine = write("home", "org.example.Recorder", "[Desktop Entry]\nType=Application\nName=My Recorder\n");
    const QString flat = write("flatpak", "org.example.Flat", "[Desktop Entry]\nType=Application\nName=Flat\n");

    const auto ws = workspace();
    EXPECT_EQ(ws.urlForApplication("org.example.Recorder"), mine);
    EXPECT_EQ(ws.displayNameAtPath(mine), u"My Recorder");
    EXPECT_EQ(ws.urlForApplication("org.example.Flat"), flat);
    // An identifier found in no folder gives an empty result rather than a path.
    EXPECT_FALSE(ws.urlForApplication("org.example.Missing"));
}

TEST_F(DesktopEntryWorkspaceTest, DeletedBrokenAndForeignEntriesAreNoApps)
{
    write("system", "hidden", "[Desktop Entry]\nType=Application\nName=Hidden\n");
    // Hidden=true in home also masks the valid system entry of the same identifier, so the search
    // ends at the first folder that has the file even when that file is refused.
    write("home", "hidden", "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n");
    write("home", "noname", "[Desktop Entry]\nType=Application\nExec=x\n");
    write("home", "link", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
    write("home", "notype", "[Desktop Entry]\nName=No type\n");
    write("home", "othergroup", "[Other]\nType=Application\nName=Other\n");
    write("home", "empty", "");
    // The literal is split so the hex escape stops at \x7f instead of taking in the E; the
    // explicit length of 16 (1 + 3 + 2 + 2 + 8 bytes) keeps the embedded nulls.
    write("home", "binary",
          QByteArray("\x7f"
                     "ELF\0\0\x01\x02[Desktop",
                     16));
    // A folder named like an entry must be refused like a file that cannot be read.
    QDir().mkpath(m_root.filePath("home/applications/dir.desktop"));

    const auto ws = workspace();
    for (const char *id : {"hidden", "noname", "link", "notype", "othergroup", "empty", "binary", "dir"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(ws.urlForApplication(id));
    }
}

TEST_F(DesktopEntryWorkspaceTest, AnIdentifierNeverLeavesTheApplicationsFolder)
{
    write("home", "inner", "[Desktop Entry]\nType=Application\nName=Inner\n");
    // A valid entry one level above applications, so that "../outside" would find a real file if
    // identifiers were joined onto the folder as given.
    QFile outside(m_root.filePath("home/outside.desktop"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[Desktop Entry]\nType=Application\nName=Outside\n");
    outside.close();

    const auto ws = workspace();
    for (const QString &id : {QStringLiteral("../outside"), QStringLiteral("../applications/inner"), QString(),
                              QStringLiteral("/etc/passwd"), QString::fromUtf8("inner\0x", 7)}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(ws.urlForApplication(id));
    }
}

TEST_F(DesktopEntryWorkspaceTest, NameFollowsTheMessagesLocaleAndOddBytesSurvive)
{
    // In the file the name reads Sound\sRecorder, and \s must come out as a space; spaces around =
    // are tolerated, only the first Name counts, and names in the Desktop Action group are not the
    // entry's.
    const QString path = write("home", "names",
                               "# comment\n[Desktop Entry]\n"
                               "Type = Application\n"
                               "Name=Sound\\sRecorder\n"
                               "Name[fi]=Äänitin\n"
                               "Name[sr_YU]=Snimač YU\n"
                               "Name[sr@Latn]=Snimač Latn\n"
                               "Name[sr_YU@Latn]=Snimač YU Latn\n"
                               "Name=Second name is ignored\n"
                               "[Desktop Action new]\nName=New recording\n");
    struct Case
    {
        const char *locale;
        const char *name;
    };
    // The encoding suffix is dropped before matching, so sr_YU.UTF-8@Latn finds sr_YU@Latn; sr_YU
    // takes sr_YU, not the @Latn form; sr_RS@Latn, with no sr_RS key, drops the country and takes
    // sr@Latn; en_US has no key and gets the plain Name.
    const Case cases[] = {
        {"", "Sound Recorder"},
        {"C", "Sound Recorder"},
        {"en_US.UTF-8", "Sound Recorder"},
        {"fi_FI.UTF-8", "Äänitin"},
        {"sr_YU.UTF-8@Latn", "Snimač YU Latn"},
        {"sr_YU", "Snimač YU"},
        {"sr_RS@Latn", "Snimač Latn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(workspace(c.locale).displayNameAtPath(path), QString::fromUtf8(c.name));
    }

    // The lone byte 0xE9 is not valid UTF-8 and becomes the replacement character, yet the name is
    // still returned.
    const QString latin1 = write("home", "latin1", "[Desktop Entry]\nType=Application\nName=Caf\xe9\n");
    EXPECT_EQ(workspace().displayNameAtPath(latin1), QStringLiteral("Caf\uFFFD"));
    // With CRLF line ends the trailing \r must be stripped, or Type would not equal Application
    // and the name would carry it.
    const QString crlf = write("home", "crlf", "[Desktop Entry]\r\nType=Application\r\nName=Windows\r\n");
    EXPECT_EQ(workspace().urlForApplication("crlf"), crlf);
    EXPECT_EQ(workspace().displayNameAtPath(crlf), u"Windows");
}

TEST_F(DesktopEntryWorkspaceTest, DisplayNameOfAPlainPathIsItsFileName)
{
    const auto ws = workspace();
    // Paths that are no desktop entries, and a .desktop path that does not exist, are named by
    // their last path component.
    EXPECT_EQ(ws.displayNameAtPath("/Applications/Recorder.app"), u"Recorder.app");
    EXPECT_EQ(ws.displayNameAtPath("/usr/sbin/sshd"), u"sshd");
    EXPECT_EQ(ws.displayNameAtPath(m_root.filePath("home/applications/missing.desktop")), u"missing.desktop");
}

TEST_F(DesktopEntryWorkspaceTest, IconsComeFromTheEntryOrAreTheGenericExecutable)
{
    const auto ws = workspace();
    const IconSource generic{"application-x-executable"};
    EXPECT_EQ(ws.unixExecutableIcon(), generic);
    EXPECT_EQ(ws.iconForFile(write("home", "themed", "[Desktop Entry]\nType=Application\nName=A\nIcon=audio-input\n")),
              IconSource{"audio-input"});
    const IconSource file{"/opt/app/icon.png"};
    EXPECT_EQ(
        ws.iconForFile(write("home", "file", "[Desktop Entry]\nType=Application\nName=A\nIcon=/opt/app/icon.png\n")),
        file);
    EXPECT_TRUE(file.isFile());
    // A relative Icon path falls back to the generic icon, while a bare name is kept as a theme
    // icon and an absolute path as a file.
    EXPECT_EQ(
        ws.iconForFile(write("home", "relative", "[Desktop Entry]\nType=Application\nName=A\nIcon=icons/a.png\n")),
        generic);
    EXPECT_EQ(ws.iconForFile(write("home", "none", "[Desktop Entry]\nType=Application\nName=A\n")), generic);
    EXPECT_EQ(ws.iconForFile("/usr/bin/true"), generic);
}

TEST(DesktopEntryWorkspaceDirs, FollowTheXdgVariablesAndAddFlatpakExports)
{
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    // Both variables are restored right after the call and before any check, so later tests see
    // the environment as it was.
    qputenv("XDG_DATA_HOME", "/h/share");
    qputenv("XDG_DATA_DIRS", "/a:relative:/var/lib/flatpak/exports/share:/b/");
    const QStringList found = DesktopEntryWorkspace::defaultDataDirs();
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
    // The data home comes first; the relative entry is dropped and the trailing slash of /b
    // removed; the flatpak export already listed keeps its place, and the export under the data
    // home is appended last.
    EXPECT_EQ(
        found,
        (QStringList{"/h/share", "/a", "/var/lib/flatpak/exports/share", "/b", "/h/share/flatpak/exports/share"}));
}

TEST(DesktopEntryWorkspaceOpen, HandsUrlsToTheOpenerAndSettingsToTheDesktopsSettings)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString log = dir.filePath("opened");
    // Each script appends its own file name and its arguments as one log line, so the log shows
    // which program got which argument.
    auto script = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // QString::arg replaces only %1 with the log path; the %s belong to printf.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s %s\\n' \"${0##*/}\" \"$*\" >> '%1'\n").arg(log).toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    // The third argument is the program for ordinary URLs; the settings program is found through
    // PATH, which points at the script folder only while the URLs are opened.
    DesktopEntryWorkspace ws({}, {}, script("opener"));
    script("gnome-control-center");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());

    // The space reaches the opener percent-encoded as %20.
    EXPECT_TRUE(ws.openUrl(QUrl("https://example.com/a b")));
    // A settings URL goes to the desktop's settings program, with the notifications panel as its
    // argument.
    EXPECT_TRUE(ws.openUrl(QUrl("x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=x")));
    EXPECT_FALSE(ws.openUrl(QUrl("no scheme")));
    qputenv("PATH", path);

    QStringList lines;
    // The scripts run as separate processes, so the log is polled until both lines are there.
    waitUntil([&] {
        QFile f(log);
        lines = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                            : QStringList();
        return lines.size() >= 2;
    });
    // Sorted because the two processes may write in either order.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"gnome-control-center notifications", "opener https://example.com/a%20b"}));
}

} // namespace
