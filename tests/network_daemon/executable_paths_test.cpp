// SPDX-License-Identifier: MIT
#include <unistd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "network_daemon/counting/executable_paths.h"

namespace {

// The daemon's own mounts in these cases.
const QByteArray OwnMounts =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:27 / /tmp rw,nosuid shared:2 - tmpfs tmpfs rw\n"
    "24 22 8:2 / /var rw,relatime shared:3 - ext4 /dev/sda2 rw\n"
    "25 22 8:3 /@home /home rw shared:4 - btrfs /dev/sda3 rw\n"
    "26 22 8:3 /@home/ann/my\\040disk /mnt/disk rw shared:5 - btrfs /dev/sda3 rw\n";

// Each row gives a path as a process in another mount namespace sees it, that namespace's
// mountinfo, and where the same file lies in the daemon's namespace (OwnMounts). In the first row,
// /usr/bin/apt is mounted from device 0:27 with root /x/poser. The daemon mounts the root of 0:27
// at /tmp, so the file is /tmp/x/poser for the daemon.
TEST(ExecutablePaths, FindsWhereAPathInAnotherNamespaceLiesInTheDaemons)
{
    // The rows cover several cases. In the second row the later mount of /usr/bin/apt hides the
    // earlier one, so only /b is mapped. In the third row /app is a folder of /dev/sda2, which the
    // daemon has at /var, so the app's files are found under /var/lib/flatpak.
    const struct
    {
        const char *name;
        QString claimed;
        // Mountinfo lines as the kernel writes them: mount id, parent id, major:minor device, root
        // of the mount within its file system, mount point, options, then after " - " the type and
        // source. Spaces in paths are escaped as \040.
        QByteArray theirs;
        // Compared as a list, so order matters. In the fourth row /opt is /@home/ann/my disk/bin
        // on 8:3, so /opt/tool is /@home/ann/my disk/bin/tool there. The daemon reaches that
        // through mount 25 (/@home at /home) and through mount 26 (/@home/ann/my disk at
        // /mnt/disk), in that order.
        QStringList expected;
    } cases[] = {
        {"its own file mounted over a system program's path",
         QStringLiteral("/usr/bin/apt"),
         "40 39 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "41 40 0:27 / /tmp rw - tmpfs tmpfs rw\n"
         "42 40 0:27 /x/poser /usr/bin/apt rw - tmpfs tmpfs rw\n",
         {QStringLiteral("/tmp/x/poser")}},
        {"the same path mounted twice: the last one counts",
         QStringLiteral("/usr/bin/apt"),
         "40 39 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "42 40 0:27 /a /usr/bin/apt rw - tmpfs tmpfs rw\n"
         "43 40 0:27 /b /usr/bin/apt rw - tmpfs tmpfs rw\n",
         {QStringLiteral("/tmp/b")}},
        {"a Flatpak app's files at /app",
         QStringLiteral("/app/bin/editor"),
         "50 49 0:60 / / rw - tmpfs tmpfs rw\n"
         "51 50 8:2 /lib/flatpak/app/org.example.Editor/x86_64/stable/abc/files /app ro - ext4 /dev/sda2 rw\n",
         {QStringLiteral("/var/lib/flatpak/app/org.example.Editor/x86_64/stable/abc/files/bin/editor")}},
        {"a subvolume and a folder of it mounted again, with a space",
         QStringLiteral("/opt/tool"),
         "60 59 8:3 /@home/ann/my\\040disk/bin /opt rw - btrfs /dev/sda3 rw\n",
         {QStringLiteral("/home/ann/my disk/bin/tool"), QStringLiteral("/mnt/disk/bin/tool")}},
        {"a file system the daemon has not mounted",
         QStringLiteral("/usr/bin/apt"),
         "40 39 0:99 / / rw - tmpfs tmpfs rw\n",
         {}},
        {"a path outside every mount", QStringLiteral("usr/bin/apt"), "40 39 8:1 / / rw - ext4 /dev/sda1 rw\n", {}},
        {"a mount point that is only a prefix of a name",
         QStringLiteral("/usr/bin/apt"),
         "40 39 0:99 / / rw - tmpfs tmpfs rw\n"
         "41 40 0:27 /x /usr/bin/ap rw - tmpfs tmpfs rw\n",
         {}},
        {"garbage", QStringLiteral("/usr/bin/apt"), "nothing here\n\n1 2 3\n", {}},
    };
    // The last four rows expect nothing. Device 0:99 is in no daemon mount. A relative path lies
    // under no mount point. /usr/bin/ap is only a text prefix of /usr/bin/apt, not a whole
    // component. Lines that are not mountinfo give no mounts.
    for (const auto &row : cases) {
        // A failure report then names the row that failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExecutablePaths::hostCandidates(row.claimed, row.theirs, OwnMounts), row.expected);
    }
}

// verified takes a process id, the inode and packed device claimed for the executable, a path and
// a mount-namespace number. The path comes back unchanged when the file there has that inode on
// that device. Otherwise it becomes /(unverified)/ followed by its last component.
TEST(ExecutablePaths, FilesOnlyAPathWhoseFileIsTheExecutable)
{
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("real"));
    const QString other = folder.filePath(QStringLiteral("other"));
    for (const QString &path : {real, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    struct stat identity = {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &identity), 0);
    // The device is packed as the major number above the low 20 bits and the minor number in them.
    // For example, 8:1 gives (8 << 20) | 1 = 0x800001.
    const quint32 device = (quint32(major(identity.st_dev)) << 20) | quint32(minor(identity.st_dev));
    // A process that is not there: nothing to look through.
    const quint32 gone = 0x7ffffff0;
    const ExecutablePaths paths;
    EXPECT_EQ(paths.verified(gone, identity.st_ino, device, real, 0), real);
    // A different file, the right inode on a device one higher, and a missing file under an
    // unknown namespace number each come back as /(unverified)/<name>.
    EXPECT_EQ(paths.verified(gone, identity.st_ino, device, other, 0), QStringLiteral("/(unverified)/other"));
    EXPECT_EQ(paths.verified(gone, identity.st_ino, device + 1, real, 0), QStringLiteral("/(unverified)/real"));
    EXPECT_EQ(paths.verified(gone, identity.st_ino, device, folder.filePath(QStringLiteral("missing")), 12345),
              QStringLiteral("/(unverified)/missing"));
    // The inode of a running program on another device (tmpfs hands inode
    // numbers out in order) is another file; only a file system that shows
    // stat a device number of its own is taken at its process's word.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    struct stat running = {};
    ASSERT_EQ(::stat(QFile::encodeName(self).constData(), &running), 0);
    // Adding one makes sure the claimed device is not the running program's real one, so only the
    // inode can agree.
    const quint32 otherDevice = ((quint32(major(running.st_dev)) << 20) | quint32(minor(running.st_dev))) + 1;
    const bool ownNumbers = ExecutablePaths::sameDevice(QFile::encodeName(self), running.st_dev, otherDevice);
    // The expected result follows sameDevice's answer, so the check holds on file systems of
    // either kind. The live pid of this test gives verified a process it can look through.
    EXPECT_EQ(paths.verified(quint32(::getpid()), running.st_ino, otherDevice, self, 0),
              ownNumbers ? self : ExecutablePaths::unverified(self));
    // A path the kernel walked in init's mounts stands, even once its file
    // is gone (an upgraded program still running).
    struct stat init = {};
    // Reading init's namespace link can fail where the test lacks rights over pid 1, and then the
    // check is skipped.
    if (::stat("/proc/1/ns/mnt", &init) == 0) {
        EXPECT_EQ(paths.verified(gone, identity.st_ino, device, folder.filePath(QStringLiteral("missing")),
                                 quint32(init.st_ino)),
                  folder.filePath(QStringLiteral("missing")));
    }
    // Whatever a program is called, its unverified path names no other
    // program and no Flatpak app.
    EXPECT_EQ(ExecutablePaths::unverified(QStringLiteral("/var/lib/flatpak/app/org.a.B/x86_64/stable/c/files/bin/b")),
              QStringLiteral("/(unverified)/b"));
    // "/" has no last component, so the fallback name "program" stands in for it.
    EXPECT_EQ(ExecutablePaths::unverified(QStringLiteral("/")), QStringLiteral("/(unverified)/program"));
}

} // namespace
