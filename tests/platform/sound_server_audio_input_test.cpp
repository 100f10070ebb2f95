// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/pulse_recording_streams.h"
#include "platform/desktop/sound_server_audio_input.h"
#include "platform/posix/unix_socket_peers.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/pulse_server.h"

namespace {

// Makes the parent folders and writes the text to the file. An ASSERT failure returns only from
// this helper.
void writeStatus(const QTemporaryDir &root, const QString &relative, const QByteArray &text)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(SoundServerAudioInput, ACaptureSubstreamRunsOnlyInStateRunning)
{
    // The state line is what counts; the other fields are there so the parser must find it among
    // them.
    const QByteArray running = "state: RUNNING\nowner_pid   : 4242\ntrigger_time: 1.0\n";
    struct Case
    {
        const char *name;
        QString path;
        QByteArray status;
        bool expected;
    };
    // A status only counts when four things hold. It must sit at cardN/pcmNc/subN/status. The "c"
    // marks a capture device, so "p" for playback does not count. The folder must be named card
    // plus a number. The state must be RUNNING.
    const QList<Case> cases{
        {"capture running", QStringLiteral("card0/pcm0c/sub0/status"), running, true},
        {"second card, second device", QStringLiteral("card1/pcm3c/sub2/status"), running, true},
        {"playback running", QStringLiteral("card0/pcm0p/sub0/status"), running, false},
        {"capture closed", QStringLiteral("card0/pcm0c/sub0/status"), "closed\n", false},
        {"capture prepared", QStringLiteral("card0/pcm0c/sub0/status"), "state: PREPARED\n", false},
        {"not a card", QStringLiteral("cards/pcm0c/sub0/status"), running, false},
        {"not a substream", QStringLiteral("card0/pcm0c/info/status"), running, false},
    };
    for (const Case &c : cases) {
        // A new root for each case means only that case's status file exists.
        QTemporaryDir root;
        writeStatus(root, c.path, c.status);
        EXPECT_EQ(SoundServerAudioInput::captureRunning(root.path()), c.expected) << c.name;
    }
    // A folder that does not exist gives false, not an error.
    EXPECT_FALSE(SoundServerAudioInput::captureRunning(QStringLiteral("/nonexistent")));
}

TEST(SoundServerAudioInput, FollowsARecordingStreamButNotARecordingOfWhatIsPlayed)
{
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    ensureCoreApplication();
    QTemporaryDir noCards;
    // The cards folder is empty, so isRunning can only reflect the sound server's recording
    // streams.
    SoundServerAudioInput input(noCards.path());
    EXPECT_FALSE(input.isRunning());

    // Recording the monitor, that is what is being played, must not count. Stopping the microphone
    // recorder must end the running state while the monitor recorder goes on.
    Recorder ofSpeaker(QString::fromLatin1(PulseServer::MonitorName));
    Recorder ofMicrophone(QString::fromLatin1(PulseServer::MicName));
    EXPECT_TRUE(waitUntil([&]() { return input.isRunning(); }));
    ofMicrophone.stop();
    EXPECT_TRUE(waitUntil([&]() { return !input.isRunning(); }));
    EXPECT_TRUE(ofSpeaker.isRunning());
}

TEST(PulseRecordingStreams, KnowsTheClaimAndTheServerSocketAndComesBackWithTheServer)
{
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    ensureCoreApplication();
    PulseRecordingStreams streams;
    ASSERT_TRUE(waitUntil([&]() { return streams.isConnected(); }));
    // The socket path is the server's runtime folder plus pulse/native.
    EXPECT_EQ(streams.socketPath(), QDir(server.runtimeDir()).filePath(QStringLiteral("pulse/native")));

    {
        Recorder recorder(QString::fromLatin1(PulseServer::MicName));
        ASSERT_TRUE(waitUntil([&]() { return streams.recordings().size() == 1; }));
        const RecordingStream stream = streams.recordings().first();
        // The pid the stream claims is the recorder's, and this server reports no pid of its own
        // for the stream.
        EXPECT_EQ(stream.claimedPid, recorder.pid());
        EXPECT_FALSE(stream.serverPid.has_value());
        // The kernel agrees that this program speaks to the server, and that
        // we, who only watch through another socket, are no recorder of it.
        EXPECT_TRUE(holdsConnectionTo(QStringLiteral("/proc"), pid_t(recorder.pid()), streams.socketPath()));
        EXPECT_FALSE(holdsConnectionTo(QStringLiteral("/proc"), pid_t(recorder.pid()), QStringLiteral("/elsewhere")));
        EXPECT_FALSE(holdsConnectionTo(QStringLiteral("/proc"), pid_t(recorder.pid()), QString()));
    }

    // Capturing starts before the outage, so the count below covers the whole stop-and-restart.
    LogCapture log;
    server.stop();
    ASSERT_TRUE(waitUntil([&]() { return !streams.isConnected(); }));
    // While the server is away, no recordings are reported.
    EXPECT_TRUE(streams.recordings().isEmpty());
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    ASSERT_TRUE(waitUntil([&]() { return streams.isConnected(); }));
    Recorder recorder(QString::fromLatin1(PulseServer::MicName));
    // After the restart a new recording is seen, and the outage was logged once, not once per
    // retry.
    EXPECT_TRUE(waitUntil([&]() { return streams.recordings().size() == 1; }));
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("monitor"));
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                            [](const LogCapture::Line &line) {
                                return line.type == QtInfoMsg && line.message.startsWith(u"Sound server unreachable");
                            }),
              1);
}

} // namespace
