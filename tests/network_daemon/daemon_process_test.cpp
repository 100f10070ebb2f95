// SPDX-License-Identifier: MIT
#include <algorithm>
#include <memory>
#include <csignal>

#include <linux/capability.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "link/identity_note.h"
#include "link/net_usage.h"
#include "support/anchored_program.h"
#include "support/daemon_install.h"
#include "support/sink_server.h"
#include "support/test_daemon_process.h"
#include "process_capabilities.h"

namespace {

// The daemon as built here: its identity says who it is, and without a team
// (an unsigned build) it serves nobody, yet runs and ends in order.
TEST(DaemonProcess, ListensFromItsInfoPlistAndEndsOnSigterm)
{
    const std::optional<Identity> identity = readIdentityNote(QStringLiteral(KIVIMO_NETWORK_BINARY));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, QStringLiteral("io.kivimo.Kivimo.network"));

    TestDaemonProcess daemon;
    ASSERT_TRUE(daemon.start(QStringLiteral(KIVIMO_NETWORK_BINARY)));

    const ProgramResult app =
        runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), daemon.socketPath()});
    if (identity->team.isEmpty()) {
        EXPECT_EQ(app.output, "refused\n");
    }

    ::kill(pid_t(daemon.process().processId()), SIGTERM);
    ASSERT_TRUE(daemon.process().waitForFinished(10000));
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);
}

constexpr quint64 capability(int number)
{
    return quint64(1) << number;
}

// Once its flow source runs, the daemon holds only what reading /proc (and,
// on kernels that ask for it at every call, reading its maps) needs, in every
// thread, and nothing it could run gets more back.
TEST(DaemonProcess, KeepsOnlyTheCapabilitiesItStillUsesOnceStarted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the daemon attaches its programs and drops capabilities only as root";
    const quint64 proc = capability(CAP_SYS_PTRACE) | capability(CAP_DAC_READ_SEARCH);
    const struct
    {
        const char *name;
        QStringList launcher;
        quint64 kept;
    } cases[] = {
        {"kernel programs", {}, proc | (openMapsAskForCapability() ? capability(CAP_BPF) : 0)},
        // Without the right to load programs it counts through socket
        // diagnostics, whose destroy groups it joined at start.
        {"socket diagnostics",
         {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-bpf,-perfmon,-sys_admin"), QStringLiteral("--")},
         proc},
    };
    for (const auto &run : cases) {
        SCOPED_TRACE(run.name);
        TestDaemonProcess daemon;
        QStringList command = run.launcher;
        command.append(QStringLiteral(KIVIMO_NETWORK_BINARY));
        ASSERT_TRUE(daemon.start(command.takeFirst(), command));

        const QList<ThreadRights> threads = threadRights(pid_t(daemon.process().processId()));
        ASSERT_FALSE(threads.isEmpty());
        for (const ThreadRights &thread : threads) {
            EXPECT_EQ(thread.effective, run.kept);
            EXPECT_EQ(thread.permitted, run.kept);
            EXPECT_EQ(thread.inheritable, 0u);
            EXPECT_EQ(thread.ambient, 0u);
            // Started with CAP_SETPCAP, it shrinks the bounding set too.
            EXPECT_EQ(thread.bounding, run.kept);
            EXPECT_EQ(thread.noNewPrivileges, 1);
        }

        // It still serves, and ends in order.
        const ProgramResult app =
            runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), daemon.socketPath()});
        EXPECT_FALSE(app.output.isEmpty());
        ::kill(pid_t(daemon.process().processId()), SIGTERM);
        ASSERT_TRUE(daemon.process().waitForFinished(10000));
        EXPECT_EQ(daemon.process().exitCode(), 0);
    }
}

// A daemon that cannot listen serves nobody: it says so once and ends in an
// error, so that a service manager starts it again.
TEST(DaemonProcess, EndsInAnErrorWhenItCannotListen)
{
    QTemporaryDir run;
    // A regular file where the socket's folder should be: no folder, no socket.
    const QString blocker = run.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), blocker + QStringLiteral("/run"));
    environment.insert(QStringLiteral("KIVIMO_STATE_DIR"), run.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral(KIVIMO_NETWORK_BINARY), {});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return daemon.state() == QProcess::NotRunning; }, 10'000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(daemon.exitCode(), 0);

    const QList<QByteArray> lines = daemon.readAllStandardError().split('\n');
    const auto said = std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.startsWith("io.kivimo.Kivimo.network-extension: Can't listen on ");
    });
    EXPECT_EQ(said, 1) << lines.join('|').toStdString();
}

// An upload goes on while the daemon is restarted, in order or killed: the
// counts taken from the first run and the second add up to every byte sent,
// those sent while no daemon ran included, and none twice.
TEST(DaemonProcess, ARestartInTheMiddleOfAnUploadLosesNoByte)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "the daemon counts every program's sockets only as root, and checks its peers";
    constexpr qint64 Step = 3'000'000;
    DaemonInstall install(QStringLiteral(KIVIMO_TEST_NETWORK), QStringLiteral(KIVIMO_NETWORK_INFO_PLIST));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    const QString daemonPath = install.daemon();
    // A program of this test alone, so that nothing else counts under it.
    const QString uploader = QFileInfo(install.path()).canonicalFilePath() + QStringLiteral("/uploader");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_TEST_NET_LOAD), uploader));
    QFile::setPermissions(uploader, QFile::ReadOwner | QFile::ExeOwner);
    const QString app = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));

    SinkServer sink;
    ASSERT_TRUE(sink.listen());

    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        QTemporaryDir state;
        qint64 taken = 0;
        const auto takeFrom = [&](TestDaemonProcess &daemon) {
            const ProgramResult result = runToEnd(app, {QStringLiteral("take"), daemon.socketPath()});
            const std::optional<QList<NetUsage>> usage =
                decodeUsage(result.output.mid(result.output.indexOf('\n') + 1));
            for (const NetUsage &item : usage.value_or(QList<NetUsage>())) {
                if (item.path == uploader)
                    taken += item.bytesOut;
            }
        };
        QProcess upload;
        upload.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray said;
        const auto step = [&] {
            const qsizetype before = said.count("sent");
            upload.write("g");
            return waitUntil([&] { return (said += upload.readAllStandardOutput()).count("sent") > before; }, 30'000);
        };

        auto first = std::make_unique<TestDaemonProcess>();
        first->useStateDirectory(state.path());
        ASSERT_TRUE(first->start(daemonPath));
        upload.start(uploader, {QStringLiteral("upload-steps"), QString::number(sink.port()), QString::number(Step)});
        ASSERT_TRUE(waitUntil([&] { return (said += upload.readAllStandardOutput()).contains("connected"); }, 30'000));
        ASSERT_TRUE(step());
        // The first run has seen the connection.
        ASSERT_TRUE(waitUntil(
            [&] {
                takeFrom(*first);
                return taken >= Step;
            },
            30'000));
        ASSERT_TRUE(step());
        ::kill(pid_t(first->process().processId()), signal);
        ASSERT_TRUE(first->process().waitForFinished(15'000));
        first.reset();
        // While no daemon runs.
        ASSERT_TRUE(step());

        TestDaemonProcess second;
        second.useStateDirectory(state.path());
        ASSERT_TRUE(second.start(daemonPath));
        ASSERT_TRUE(step());
        upload.closeWriteChannel();
        ASSERT_TRUE(upload.waitForFinished(15'000));
        waitUntil(
            [&] {
                takeFrom(second);
                return taken >= 4 * Step;
            },
            30'000);
        EXPECT_EQ(taken, 4 * Step);
    }
}

} // namespace
