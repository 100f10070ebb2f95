// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "support/pulse_server.h"
#include "support/store_probe.h"
#include "scratch_home.h"

namespace {

struct MicrophoneEvent
{
    QString program;
    bool open = false;
};

// Read only, and waiting out the app's writes: the app owns the file.
QList<MicrophoneEvent> microphoneEvents(const QString &database)
{
    QList<MicrophoneEvent> events;
    const std::unique_ptr<Store> store = StoreProbe::openReadOnly(database);
    if (!store)
        return events;
    for (const QVariantList &row : StoreProbe::rows(
             *store,
             QStringLiteral("SELECT a.bundle_id, e.ended_at IS NULL FROM events e JOIN apps a ON a.id = e.app_id "
                            "WHERE e.kind = 'mic'")))
        events.append({row[0].toString(), row[1].toLongLong() != 0});
    return events;
}

// The whole chain: a program records from the sound server, kivimo-sensorlog
// names it, the app's own check sees the microphone running, and the monitor
// writes the use and closes it when the program stops.
TEST(KivimoSensing, ARecordingProgramBecomesAMicrophoneUseThatEndsWithIt)
{
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    QTemporaryDir home;
    QProcess kivimo;
    QProcessEnvironment env = scratchHomeEnvironment(home);
    // No desktop entries: the program is named by its executable.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
    kivimo.setProcessEnvironment(env);
    kivimo.setProcessChannelMode(QProcess::MergedChannels);
    kivimo.start(QStringLiteral(KIVIMO_BINARY), {});
    ASSERT_TRUE(kivimo.waitForStarted(10'000));
    const QString database = home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
    // The monitor stamps its install date once the store is open and it runs.
    const QString config = home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf"));
    ASSERT_TRUE(waitUntil([&]() { return QFile::exists(config); }, 20'000));
    ASSERT_TRUE(QFile::exists(database));

    const QString program = Recorder::executable();
    Recorder recorder(QString::fromLatin1(PulseServer::MicName));
    const auto has = [&](bool open) {
        const QList<MicrophoneEvent> events = microphoneEvents(database);
        return events.size() == 1 && events.first().program == program && events.first().open == open;
    };
    EXPECT_TRUE(waitUntil([&]() { return has(true); }, 20'000)) << kivimo.readAll().toStdString();
    recorder.stop();
    EXPECT_TRUE(waitUntil([&]() { return has(false); }, 20'000)) << kivimo.readAll().toStdString();

    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    ASSERT_TRUE(kivimo.waitForFinished(20'000));
    EXPECT_EQ(kivimo.exitCode(), 0);
}

} // namespace
