// SPDX-License-Identifier: MIT
#include <csignal>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/store/store.h"
#include "support/anchored_program.h"
#include "support/clock_hour.h"
#include "support/daemon_install.h"
#include "support/event_loop.h"
#include "support/fake_login1.h"
#include "support/private_bus.h"
#include "support/pulse_server.h"
#include "support/sink_server.h"
#include "support/test_daemon_process.h"
#include "scratch_home.h"
#include "support/store_probe.h"

namespace {

constexpr qint64 UploadBytes = 120'000'000;
// The daemon looks at the sockets every 3 seconds; one look while the
// upload's socket is open names its program.
constexpr int DaemonPollWaitMs = 3'500;
// The longest from the start of an upload to the app's last pull: the waits
// below, with room for a slow machine.
constexpr int UploadToLastPullMs = 30'000 + DaemonPollWaitMs + 20'000 + 10'000;

// One number read from the app's database, read only, waiting out its writes.
qint64 query(const QString &database, const char *sql, const QString &text = {})
{
    const std::unique_ptr<Store> store = StoreProbe::openReadOnly(database);
    if (!store)
        return -1;
    // A statement without a placeholder ignores the extra value.
    return StoreProbe::integer(*store, QString::fromUtf8(sql), {text});
}

void pause(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// An installed Kivimo in a root-owned folder under /tmp, the prefix the test
// apps were built for: bin/kivimo and lib/kivimo/kivimo-sensorlog beside the
// daemon and its Info.plist.
struct Install : DaemonInstall
{
    explicit Install(const QString &kivimo)
        : DaemonInstall(QStringLiteral(KIVIMO_TEST_NETWORK), QStringLiteral(KIVIMO_NETWORK_INFO_PLIST),
                        QStringLiteral("/tmp/kivimo-install-XXXXXX"))
    {
        installProgram(kivimo, QStringLiteral("bin/kivimo"));
        installProgram(QStringLiteral(KIVIMO_SENSORLOG), QStringLiteral("lib/kivimo/kivimo-sensorlog"));
    }

    QString app() const { return filePath(QStringLiteral("bin/kivimo")); }
};

class KivimoNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!canAnchorPrograms())
            GTEST_SKIP() << "the daemon counts every program's sockets only as root, and checks its peers";
        ASSERT_TRUE(systemBus.isRunning());
        ASSERT_TRUE(login1.registered());
        ASSERT_TRUE(sink.listen());
    }
    void startDaemon(const Install &install) { ASSERT_TRUE(daemon.start(install.daemon())); }

    // Starts the installed app on a scratch home whose desktop entries are in
    // dataDir, and waits until it runs; gives the app's database.
    QString startApp(QProcess &kivimo, const Install &install, const QTemporaryDir &home, const QString &dataDir)
    {
        QProcessEnvironment environment = scratchHomeEnvironment(home);
        environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), daemon.runDirectory());
        // The session is the one the login manager finds for the app's pid.
        environment.remove(QStringLiteral("XDG_SESSION_ID"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(dataDir));
        environment.remove(QStringLiteral("DISPLAY"));
        kivimo.setProcessEnvironment(environment);
        kivimo.setProcessChannelMode(QProcess::ForwardedChannels);
        kivimo.start(install.app(), {});
        EXPECT_TRUE(kivimo.waitForStarted(10'000));
        const QString config = home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf"));
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(config); }, 20'000));
        return home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
    }

    // Runs the installed app, locks the session, uploads from another
    // program while locked, ends the app; gives the app's database.
    QString uploadWhileLocked(const Install &install, const QTemporaryDir &home)
    {
        QProcess kivimo;
        const QString database = startApp(kivimo, install, home, QStringLiteral("none"));

        // The lock is announced until the app has written it down.
        QDeadlineTimer announce;
        const bool locked = waitUntil(
            [&] {
                if (announce.hasExpired()) {
                    login1.setLocked(true);
                    announce.setRemainingTime(300);
                }
                return query(database, "SELECT COUNT(*) FROM mac_states WHERE state = 'locked'") > 0;
            },
            20'000);
        EXPECT_TRUE(locked);

        EXPECT_TRUE(waitForRoomInTheClockHour(UploadToLastPullMs));
        Upload upload(uploader, transferTo(sink, UploadBytes));
        EXPECT_TRUE(upload.waitUntilSent());
        pause(DaemonPollWaitMs);

        // The app's stop takes in one last pull: the upload's counts.
        ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return kivimo.state() == QProcess::NotRunning; }, 20'000));
        EXPECT_EQ(kivimo.exitCode(), 0);
        upload.finish();
        login1.setLocked(false);
        return database;
    }

    qint64 uploaded(const QString &database)
    {
        return query(database,
                     "SELECT COALESCE(SUM(u.bytes_out), 0) FROM net_usage u JOIN apps a ON a.id = u.app_id "
                     "WHERE a.bundle_id = ?",
                     uploader);
    }
    qint64 lockedBigUploads(const QString &database)
    {
        return query(database,
                     "SELECT COUNT(*) FROM events e JOIN apps a ON a.id = e.app_id WHERE a.bundle_id = ? "
                     "AND e.kind = 'network' AND e.flagged = 1 AND e.flag_reasons = 'big_upload' "
                     "AND e.context = 'locked' AND e.bytes_out >= 120000000",
                     uploader);
    }

    qint64 count(const QString &database, const char *sql, const QString &bundleID)
    {
        return query(database, sql, bundleID);
    }

    PrivateBus systemBus{PrivateBus::Kind::system};
    FakeLogin1 login1{systemBus.connect(QStringLiteral("login1"))};
    SinkServer sink;
    TestDaemonProcess daemon;
    const QString uploader = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));
};

// The whole network path of an installed Kivimo: the daemon counts a real
// upload, the app of its team takes it in under the uploading program's path
// and flags it as a big upload made while the session was locked.
TEST_F(KivimoNetwork, AnInstalledAppRecordsAndFlagsAnUploadMadeWhileLocked)
{
    const Install install(QStringLiteral(KIVIMO_TEST_KIVIMO));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    startDaemon(install);
    const QTemporaryDir home;
    const QString database = uploadWhileLocked(install, home);
    EXPECT_GE(uploaded(database), UploadBytes);
    EXPECT_EQ(lockedBigUploads(database), 1);
}

// An app of another team never gets the counts: it and the daemon refuse
// each other before a byte is sent.
TEST_F(KivimoNetwork, AnAppOfAnotherTeamGetsNothing)
{
    const Install install(QStringLiteral(KIVIMO_TEST_KIVIMO));
    const Install stranger(QStringLiteral(KIVIMO_TEST_KIVIMO_STRANGER));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    ASSERT_TRUE(stranger.ok()) << qPrintable(stranger.error());
    startDaemon(install);
    const QTemporaryDir home;
    const QString database = uploadWhileLocked(stranger, home);
    EXPECT_EQ(uploaded(database), 0);
    EXPECT_EQ(lockedBigUploads(database), 0);
}

// A program that records and goes online, as a video-call app does, is one
// app under its desktop entry: the sensor log and the network ingestion
// name it alike, and today's counts count it once for each.
TEST_F(KivimoNetwork, AProgramThatRecordsAndUploadsIsOneAppUnderItsDesktopEntry)
{
    PulseServer sound;
    ASSERT_TRUE(sound.start()) << sound.errors().toStdString();
    const Install install(QStringLiteral(KIVIMO_TEST_KIVIMO));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    startDaemon(install);
    const QTemporaryDir home;
    const QString applications = home.filePath(QStringLiteral("share/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.CallStudio.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Call Studio\nExec=" + uploader.toUtf8() + " %U\n");
    entry.close();

    QProcess kivimo;
    const QString database = startApp(kivimo, install, home, QStringLiteral("share"));

    const QString app = QStringLiteral("org.example.CallStudio");
    Upload call(uploader,
                {QStringLiteral("record-transfer"), QString::fromLatin1(PulseServer::MicName),
                 QString::number(sink.port()), QString::number(UploadBytes)});
    EXPECT_TRUE(call.waitUntilSent());
    const char *micEvents =
        "SELECT COUNT(*) FROM events e JOIN apps a ON a.id = e.app_id "
        "WHERE a.bundle_id = ? AND e.kind = 'mic'";
    EXPECT_TRUE(waitUntil([&] { return count(database, micEvents, app) > 0; }, 20'000));
    pause(DaemonPollWaitMs);

    // The app's stop takes in one last pull and closes the recording.
    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return kivimo.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(kivimo.exitCode(), 0);
    call.finish();

    EXPECT_EQ(count(database, "SELECT COUNT(*) FROM apps WHERE bundle_id = ? AND name = 'Call Studio'", app), 1);
    EXPECT_EQ(count(database, "SELECT COUNT(*) FROM apps WHERE bundle_id = ?", uploader), 0);
    EXPECT_EQ(count(database, micEvents, app), 1);
    EXPECT_GE(count(database,
                    "SELECT COALESCE(SUM(u.bytes_out), 0) FROM net_usage u JOIN apps a ON a.id = u.app_id "
                    "WHERE a.bundle_id = ?",
                    app),
              UploadBytes);
    const std::unique_ptr<Store> store = Store::open(database);
    ASSERT_TRUE(store);
    // A new database: all of its history is this test's.
    const QMap<Sensor, qint64> counts = store->activeCounts(0);
    EXPECT_EQ(counts.value(Sensor::mic), 1);
    EXPECT_EQ(counts.value(Sensor::network), 1);
}

// The app of an ordinary user, who may not look into the root daemon's
// process: it checks the daemon by its socket and the daemon installed with
// it, and takes in the upload of that user's program.
TEST_F(KivimoNetwork, TheAppOfAnOrdinaryUserRecordsItsUpload)
{
    const passwd *nobody = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup)
        GTEST_SKIP() << "no user nobody and group nogroup to run the app as";
    const uid_t user = nobody->pw_uid;
    const gid_t userGroup = nogroup->gr_gid;
    const auto runAsUser = [user, userGroup] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(userGroup) != 0 || ::setuid(user) != 0)
            ::_exit(126);
    };

    const Install install(QStringLiteral(KIVIMO_TEST_KIVIMO));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    // Everyone may run the installed programs and reach the daemon's socket,
    // as with /usr and /run.
    ASSERT_EQ(::chmod(QFile::encodeName(install.path()).constData(), 0755), 0);
    startDaemon(install);
    ASSERT_EQ(::chmod(QFile::encodeName(daemon.runDirectory()).constData(), 0755), 0);
    const QTemporaryDir programs;
    ASSERT_EQ(::chmod(QFile::encodeName(programs.path()).constData(), 0755), 0);
    const QString program = programs.filePath(QStringLiteral("uploader"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_TEST_APP), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    const QTemporaryDir home;
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), user, userGroup), 0);

    QProcess kivimo;
    kivimo.setChildProcessModifier(runAsUser);
    const QString database = startApp(kivimo, install, home, QStringLiteral("none"));

    Upload upload(program, transferTo(sink, UploadBytes), runAsUser);
    EXPECT_TRUE(upload.waitUntilSent());
    // The daemon has named the upload's program once it looked; what it
    // counted waits there for the app's last pull at its stop.
    pause(DaemonPollWaitMs);
    EXPECT_TRUE(upload.finish());
    kivimo.terminate();
    EXPECT_TRUE(waitUntil([&] { return kivimo.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(kivimo.exitCode(), 0);
    // The upload's program as the app names it: its path.
    EXPECT_GE(query(database,
                    "SELECT COALESCE(SUM(u.bytes_out), 0) FROM net_usage u JOIN apps a ON a.id = u.app_id "
                    "WHERE a.bundle_id = ?",
                    program),
              UploadBytes);
}

} // namespace
