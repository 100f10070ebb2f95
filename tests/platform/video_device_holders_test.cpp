// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/desktop/video_device_camera_input.h"
#include "platform/desktop/video_device_holders.h"
#include "support/event_loop.h"

namespace {

// Creates the parent folders first, so a path such as 300/fd/7 in the fake proc tree can be linked
// in one call; a failed symlink fails the test.
void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Opening for writing creates an empty file, which closes when the QFile goes out of scope.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(VideoDeviceHolders, FindsHoldersOfVideoNodesButNotTheMediaServers)
{
    ensureCoreApplication();
    QTemporaryDir proc;
    QTemporaryDir dev;
    // Of these, only video0 and video12 are expected back as device nodes: video has no number,
    // videox has a letter where the number goes, and vbi0 has another prefix.
    for (const char *name : {"video0", "video12", "video", "videox", "vbi0"})
        touch(dev.filePath(QString::fromLatin1(name)));
    const QString video0 = QDir::cleanPath(dev.filePath(QStringLiteral("video0")));
    const QString video12 = QDir::cleanPath(dev.filePath(QStringLiteral("video12")));

    // Each fake process is a pid folder with an exe link and fd links. Pids 300 and 20 hold video
    // nodes, pids 5 (pipewire) and 6 (wireplumber) hold them too but are media servers, and pid 7
    // holds only files that are not video nodes.
    link(QStringLiteral("/usr/bin/cheese"), proc.filePath(QStringLiteral("300/exe")));
    link(video0, proc.filePath(QStringLiteral("300/fd/7")));
    link(QStringLiteral("/usr/bin/obs"), proc.filePath(QStringLiteral("20/exe")));
    link(QStringLiteral("/dev/null"), proc.filePath(QStringLiteral("20/fd/0")));
    link(video12, proc.filePath(QStringLiteral("20/fd/9")));
    link(QStringLiteral("/usr/bin/pipewire"), proc.filePath(QStringLiteral("5/exe")));
    link(video0, proc.filePath(QStringLiteral("5/fd/30")));
    link(QStringLiteral("/usr/bin/wireplumber"), proc.filePath(QStringLiteral("6/exe")));
    link(video12, proc.filePath(QStringLiteral("6/fd/31")));
    link(QStringLiteral("/usr/bin/other"), proc.filePath(QStringLiteral("7/exe")));
    link(dev.filePath(QStringLiteral("videox")), proc.filePath(QStringLiteral("7/fd/1")));
    link(dev.filePath(QStringLiteral("vbi0")), proc.filePath(QStringLiteral("7/fd/2")));

    EXPECT_EQ(VideoDeviceHolders::deviceNodes(dev.path()), (QStringList{video0, video12}));
    VideoDeviceHolders holders(proc.path(), dev.path());
    // Expected in ascending pid order, 20 before 300, with 5, 6 and 7 left out.
    EXPECT_EQ(holders.holders(), (QList<pid_t>{20, 300}));

    // A scan that finds the same holders emits no changed signal; removing pid 300's only video
    // link makes the next scan emit it exactly once.
    QSignalSpy changed(&holders, &VideoDeviceHolders::changed);
    holders.scan();
    EXPECT_EQ(changed.count(), 0);
    QFile::remove(proc.filePath(QStringLiteral("300/fd/7")));
    holders.scan();
    EXPECT_EQ(holders.holders(), QList<pid_t>{20});
    EXPECT_EQ(changed.count(), 1);

    // Without any video node nobody holds a camera.
    QTemporaryDir emptyDev;
    // With an empty device folder there is no node to match, even though pid 20's link still
    // points at an existing file.
    EXPECT_TRUE(VideoDeviceHolders(proc.path(), emptyDev.path()).holders().isEmpty());
}

TEST(VideoDeviceHolders, ARealOpenAndCloseOfADeviceNodeIsSeenAtOnce)
{
    ensureCoreApplication();
    QTemporaryDir dev;
    const QString node = dev.filePath(QStringLiteral("video0"));
    // The major and minor of /dev/null: opening it needs no camera.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs CAP_MKNOD here";
    VideoDeviceHolders holders(QStringLiteral("/proc"), dev.path());
    VideoDeviceCameraInput camera(QStringLiteral("/proc"), dev.path());
    EXPECT_TRUE(holders.holders().isEmpty());
    EXPECT_FALSE(camera.isRunning());

    QProcess holder;
    // sh gets the node path as $0, and exec replaces the shell by sleep with fd 3 open for reading
    // on the node, so the QProcess pid is the holder's pid and the fd stays open until the kill.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60 3<\"$0\""), node});
    ASSERT_TRUE(holder.waitForStarted());
    // Far sooner than the safety scan: the open itself woke the scan.
    EXPECT_TRUE(waitUntil([&]() { return holders.holders() == QList<pid_t>{pid_t(holder.processId())}; }, 3000));
    EXPECT_TRUE(waitUntil([&]() { return camera.isRunning(); }, 3000));

    holder.kill();
    holder.waitForFinished();
    // The close comes only with the process's death; both the holder list and the camera input
    // must drop it within 3 s.
    EXPECT_TRUE(waitUntil([&]() { return holders.holders().isEmpty() && !camera.isRunning(); }, 3000));
}

TEST(VideoDeviceHolders, ANodeThatAppearsLaterIsWatchedToo)
{
    ensureCoreApplication();
    QTemporaryDir dev;
    // Constructed before the node exists, so it can find the holder only by noticing the node
    // appear.
    VideoDeviceHolders holders(QStringLiteral("/proc"), dev.path());
    const QString node = dev.filePath(QStringLiteral("video3"));
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs CAP_MKNOD here";
    // Gives the event loop a turn to handle the node's creation before the node is opened.
    processPendingEvents();
    QProcess holder;
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60 3<\"$0\""), node});
    ASSERT_TRUE(holder.waitForStarted());
    EXPECT_TRUE(waitUntil([&]() { return holders.holders() == QList<pid_t>{pid_t(holder.processId())}; }, 3000));
    holder.kill();
    holder.waitForFinished();
}

} // namespace
