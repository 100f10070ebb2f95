// SPDX-License-Identifier: MIT
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/anchored_program.h"
#include "support/daemon_install.h"
#include "support/event_loop.h"
#include "support/sink_server.h"
#include "process_capabilities.h"

namespace {

constexpr qint64 UploadBytes = 30'000'000;

constexpr quint64 capability(int number)
{
    return quint64(1) << number;
}

// The value of key in the unit, as written there.
QByteArray unitValue(const QByteArray &key)
{
    QFile unit(QStringLiteral(KIVIMO_NETWORK_UNIT));
    if (!unit.open(QIODevice::ReadOnly))
        return {};
    QByteArray last;
    for (const QByteArray &line : unit.readAll().split('\n')) {
        if (line.startsWith(key + '='))
            last = line.mid(key.size() + 1).trimmed();
    }
    return last;
}

// The unit's bounding set, as written there.
quint64 unitBoundingSet()
{
    QFile unit(QStringLiteral(KIVIMO_NETWORK_UNIT));
    if (!unit.open(QIODevice::ReadOnly))
        return 0;
    static const QHash<QByteArray, int> numbers = {
        {"CAP_BPF", CAP_BPF},
        {"CAP_PERFMON", CAP_PERFMON},
        {"CAP_NET_ADMIN", CAP_NET_ADMIN},
        {"CAP_SYS_PTRACE", CAP_SYS_PTRACE},
        {"CAP_DAC_READ_SEARCH", CAP_DAC_READ_SEARCH},
    };
    quint64 set = 0;
    for (const QByteArray &line : unit.readAll().split('\n')) {
        if (!line.startsWith("CapabilityBoundingSet="))
            continue;
        for (const QByteArray &name : line.mid(line.indexOf('=') + 1).split(' ')) {
            if (!name.isEmpty())
                set |= capability(numbers.value(name.trimmed(), 63));
        }
    }
    return set;
}

// The control groups the launcher made for the program of pid, removed once
// it has ended.
void removeControlGroups(qint64 pid)
{
    const QString name = QStringLiteral("kivimo-hardened-%1").arg(pid);
    for (const QString &hierarchy : {QStringLiteral("/sys/fs/cgroup/memory/"), QStringLiteral("/sys/fs/cgroup/pids/"),
                                     QStringLiteral("/sys/fs/cgroup/")})
        QDir(hierarchy).rmdir(name);
}

// The launcher's output and exit code for one command under the unit's
// restrictions, with runDirectory as the one writable folder.
std::pair<QByteArray, int> underTheUnit(const QString &runDirectory, const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KIVIMO_HARDENED_LAUNCH),
                  QStringList{QStringLiteral(KIVIMO_NETWORK_UNIT), runDirectory, QStringLiteral("--")} + command);
    const qint64 pid = process.processId();
    process.waitForFinished(30000);
    removeControlGroups(pid);
    return {process.readAll(), process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
}

bool canRunHardened()
{
    return ::geteuid() == 0 && canAnchorPrograms();
}

// The launcher is only as good as the restrictions it really sets up: each
// one, seen from a program it runs.
TEST(HardenedRun, TheLauncherSetsUpEveryRestrictionOfTheUnit)
{
    if (!canRunHardened())
        GTEST_SKIP() << "mount namespaces, bounding sets and peer checks need root";
    QTemporaryDir run;
    // A place programs run from stays as the host has it.
    QTemporaryDir hostTemporary;
    QTemporaryDir hostVarTemporary(QStringLiteral("/var/tmp/kivimo-hardened-XXXXXX"));
    const QString marker = hostTemporary.filePath(QStringLiteral("marker"));
    const QString varMarker = hostVarTemporary.filePath(QStringLiteral("marker"));
    QTemporaryDir hostShared(QStringLiteral("/dev/shm/kivimo-hardened-XXXXXX"));
    const QString shmMarker = hostShared.filePath(QStringLiteral("marker"));
    for (const QString &path : {marker, varMarker, shmMarker}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("seen");
    }

    const QString shell = QStringLiteral("/bin/sh");
    const QString c = QStringLiteral("-c");
    const struct
    {
        const char *what;
        QString script;
        QByteArray output;
    } cases[] = {
        {"the shadow files are hidden", QStringLiteral("cat /etc/shadow; echo end"), "end\n"},
        {"the system is read-only",
         QStringLiteral("{ echo x > /usr/kivimo-hardened; } 2>/dev/null && echo written || echo refused"), "refused\n"},
        {"the run directory is writable, files private",
         QStringLiteral("touch %1/file && stat -c %a %1/file").arg(run.path()), "600\n"},
        {"the host's /tmp is there", QStringLiteral("cat %1").arg(marker), "seen"},
        {"the host's /var/tmp is there", QStringLiteral("cat %1").arg(varMarker), "seen"},
        {"/dev/shm is the host's", QStringLiteral("cat %1").arg(shmMarker), "seen"},
        // The unit gives its memory in MiB.
        {"memory and tasks are limited as the unit says",
         QStringLiteral("v1=$(grep -E '^[0-9]+:memory:' /proc/self/cgroup | cut -d: -f3); "
                        "p1=$(grep -E '^[0-9]+:pids:' /proc/self/cgroup | cut -d: -f3); "
                        "v2=$(grep '^0::' /proc/self/cgroup | cut -d: -f3); "
                        "if [ -n \"$v1\" ]; then cat /sys/fs/cgroup/memory$v1/memory.limit_in_bytes "
                        "/sys/fs/cgroup/pids$p1/pids.max; "
                        "else cat /sys/fs/cgroup$v2/memory.max /sys/fs/cgroup$v2/pids.max; fi"),
         QByteArray::number(unitValue("MemoryMax").chopped(1).toLongLong() << 20) + '\n' + unitValue("TasksMax")
             + '\n'},
        {"no block device", QStringLiteral("find /dev -type b | wc -l"), "0\n"},
        {"/dev/null still works", QStringLiteral("echo x > /dev/null && echo ok"), "ok\n"},
        {"the kernel log is hidden", QStringLiteral("head -c1 /dev/kmsg 2>/dev/null | wc -c"), "0\n"},
        {"no new namespace", QStringLiteral("unshare -m true 2>/dev/null && echo made || echo refused"), "refused\n"},
        {"no other personality", QStringLiteral("setarch -R true 2>/dev/null && echo changed || echo refused"),
         "refused\n"},
        {"the bounding set is the unit's", QStringLiteral("grep CapBnd /proc/self/status | cut -f2"),
         QByteArray::number(unitBoundingSet(), 16).rightJustified(16, '0') + '\n'},
        {"a system-call filter is loaded, and no new privileges",
         QStringLiteral("grep -E '^(Seccomp|NoNewPrivs):' /proc/self/status | cut -f2 | tr '\\n' ' '"), "1 2 "},
    };
    for (const auto &check : cases) {
        const auto [output, status] = underTheUnit(run.path(), {shell, c, check.script});
        EXPECT_EQ(output.toStdString(), check.output.toStdString()) << check.what << " (exit " << status << ")";
    }
}

// The daemon as installed, under every restriction of its unit that runs
// without systemd: it attaches (or falls back), drops what it no longer
// needs, serves a checked peer and counts a real upload, then ends in order.
// A system call missing from the filter fails here.
TEST(HardenedRun, TheDaemonCountsUnderItsUnitsRestrictions)
{
    if (!canRunHardened())
        GTEST_SKIP() << "the daemon counts every program's sockets only as root, and checks its peers";
    ensureCoreApplication();
    const quint64 proc = capability(CAP_SYS_PTRACE) | capability(CAP_DAC_READ_SEARCH);
    const struct
    {
        const char *name;
        QStringList dropped;
        quint64 kept;
        bool fallback;
    } cases[] = {
        {"kernel programs", {}, proc | (openMapsAskForCapability() ? capability(CAP_BPF) : 0), false},
        {"socket diagnostics", {QStringLiteral("CAP_BPF"), QStringLiteral("CAP_PERFMON")}, proc, true},
    };
    for (const auto &setup : cases) {
        SCOPED_TRACE(setup.name);
        DaemonInstall install(QStringLiteral(KIVIMO_TEST_NETWORK), QStringLiteral(KIVIMO_NETWORK_INFO_PLIST));
        ASSERT_TRUE(install.ok()) << qPrintable(install.error());
        QTemporaryDir run;
        QTemporaryDir databases;

        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), run.path());
        // Inside the one folder the launcher leaves writable, as the unit's
        // state folder is.
        environment.insert(QStringLiteral("KIVIMO_STATE_DIR"), run.filePath(QStringLiteral("state")));
        // The leak checker stops the process through ptrace, which the filter
        // refuses, as it should; an installed daemon has no leak checker.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments = {QStringLiteral(KIVIMO_NETWORK_UNIT), run.path()};
        if (!setup.dropped.isEmpty())
            arguments << QStringLiteral("--drop") << setup.dropped.join(QLatin1Char(','));
        arguments << QStringLiteral("--") << install.daemon();
        daemon.start(QStringLiteral(KIVIMO_HARDENED_LAUNCH), arguments);
        const QString socket = QDir(run.path()).filePath(QStringLiteral("io.kivimo.Kivimo.network.sock"));
        QByteArray log;
        const auto readLog = [&] { log += daemon.readAll(); };
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket) || daemon.state() == QProcess::NotRunning; }, 20000));
        readLog();
        ASSERT_TRUE(QFile::exists(socket)) << log.constData();
        // Anyone may reach the socket, whatever the umask; the peer check decides.
        struct stat status = {};
        ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0777u);

        const QList<ThreadRights> threads = threadRights(pid_t(daemon.processId()));
        ASSERT_FALSE(threads.isEmpty());
        quint64 bounding = unitBoundingSet();
        for (const QString &name : setup.dropped)
            bounding &= ~capability(name == QStringLiteral("CAP_BPF") ? CAP_BPF : CAP_PERFMON);
        for (const ThreadRights &thread : threads) {
            EXPECT_EQ(thread.effective, setup.kept);
            EXPECT_EQ(thread.permitted, setup.kept);
            // Without CAP_SETPCAP in the unit, the bounding set stays the
            // unit's; nothing comes back through it with no new privileges.
            EXPECT_EQ(thread.bounding, bounding);
            EXPECT_EQ(thread.noNewPrivileges, 1);
            EXPECT_EQ(thread.seccomp, 2);
        }

        SinkServer sink;
        ASSERT_TRUE(sink.listen());
        const QString uploader = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));
        Upload upload(uploader, transferTo(sink, UploadBytes));
        ASSERT_TRUE(upload.waitUntilSent());

        // On the kernel programs the connection closes before the counts are
        // taken: they come from its final record, read after the drop. The
        // fallback names a connection only while a poll finds it open.
        if (!setup.fallback) {
            ASSERT_TRUE(upload.finish());
        }

        const QString client = install.installProgram(QStringLiteral(KIVIMO_TEST_USAGE_CLIENT));
        ASSERT_TRUE(install.ok()) << qPrintable(install.error());
        const QByteArray pulled =
            runToEnd(client,
                     {run.path(), install.infoPlist(), QDir(databases.path()).filePath(QStringLiteral("app.sqlite")),
                      uploader, QString::number(UploadBytes), QStringLiteral("20000")})
                .output;
        EXPECT_TRUE(pulled.startsWith("usage ")) << pulled.constData();
        upload.finish();

        const qint64 pid = daemon.processId();
        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(daemon.waitForFinished(15000));
        removeControlGroups(pid);
        readLog();
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit) << log.constData();
        EXPECT_EQ(daemon.exitCode(), 0) << log.constData();
        EXPECT_EQ(log.contains("Counting through socket diagnostics"), setup.fallback) << log.constData();
        // Nothing it tried was refused, but for loading programs without the right to.
        for (const QByteArray &line : log.split('\n')) {
            if (line.contains("Counting through socket diagnostics"))
                continue;
            EXPECT_FALSE(line.contains("Operation not permitted")) << line.constData();
            EXPECT_FALSE(line.contains("Permission denied")) << line.constData();
        }
    }
}

// The installed unit is scored as systemd scores it.
TEST(HardenedRun, TheUnitScoresTwoPointFiveOrBetter)
{
    QTemporaryDir folder;
    const QString unit = folder.filePath(QStringLiteral("kivimo-network.service"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_NETWORK_UNIT), unit));
    QProcess analyze;
    analyze.setProcessChannelMode(QProcess::MergedChannels);
    analyze.start(QStringLiteral("systemd-analyze"),
                  {QStringLiteral("security"), QStringLiteral("--offline=yes"), QStringLiteral("--no-pager"), unit});
    ASSERT_TRUE(analyze.waitForFinished(60000));
    const QString output = QString::fromUtf8(analyze.readAll());
    const QRegularExpressionMatch score =
        QRegularExpression(QStringLiteral("Overall exposure level for kivimo-network.service: ([0-9.]+)"))
            .match(output);
    ASSERT_TRUE(score.hasMatch()) << qPrintable(output);
    EXPECT_LE(score.captured(1).toDouble(), 2.5) << qPrintable(output);
}

} // namespace
