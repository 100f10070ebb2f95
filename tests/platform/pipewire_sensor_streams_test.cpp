// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/sound_server_audio_input.h"
#include "platform/desktop/video_device_camera_input.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/pipewire_server.h"

namespace {

// Limit for changes that must travel through the PipeWire server before they show.
constexpr int ChangeTimeoutMs = 10'000;
// Matched as a whole message by absentLines, so any change to the logged text breaks the counts.
const QString Absent = QStringLiteral(
    "PipeWire unreachable: camera and microphone streams through it unknown until "
    "it is back");

// Builds the "node:port" names linkPorts takes, such as the speaker's monitor_FL.
QString port(const char *node, const char *name)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(node), QLatin1String(name));
}

// How often it was said that PipeWire is absent.
qsizetype absentLines(const LogCapture &log)
{
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("monitor"));
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const LogCapture::Line &line) { return line.message == Absent; });
}

// True when any current use has this sensor and pid.
bool hasUse(const PipeWireSensorStreams &streams, PipeWireSensor sensor, qint64 pid)
{
    const QList<PipeWireSensorUse> &uses = streams.state().uses;
    return std::any_of(uses.cbegin(), uses.cend(),
                       [&](const PipeWireSensorUse &use) { return use.sensor == sensor && use.pid == pid; });
}

// A camera viewed through PipeWire by one program, and the two checks the
// app asks on every tick, over one connection.
class PipeWireCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test is skipped, not failed, where no PipeWire server can run.
        if (!m_server.start())
            GTEST_SKIP() << "PipeWire does not start here: " << m_server.errors().toStdString();
        // Both inputs share one streams object, so a single connection serves the camera and
        // microphone checks.
        m_streams = std::make_shared<PipeWireSensorStreams>();
        // The device and card folders are empty, so any running state the inputs report has to
        // come through the streams object.
        m_camera = std::make_unique<VideoDeviceCameraInput>(QStringLiteral("/proc"), m_noDevices.path(), m_streams);
        m_microphone = std::make_unique<SoundServerAudioInput>(m_noCards.path(), m_streams);
        // Tests begin only once the connection is up; a camera viewed earlier could be missed.
        ASSERT_TRUE(waitUntil([&] { return m_streams->isConnected(); }, ChangeTimeoutMs));
    }

    void view(const QString &claims = {})
    {
        m_viewing = viewCamera(QStringLiteral("viewer"), claims);
        // m_viewer borrows from m_viewing, which owns the viewer and keeps it alive for the test.
        m_viewer = m_viewing.viewer.get();
        ASSERT_TRUE(m_viewing.linked);
    }

    PipeWireServer m_server;
    QTemporaryDir m_noDevices;
    QTemporaryDir m_noCards;
    std::shared_ptr<PipeWireSensorStreams> m_streams;
    std::unique_ptr<VideoDeviceCameraInput> m_camera;
    std::unique_ptr<SoundServerAudioInput> m_microphone;
    CameraViewing m_viewing;
    PipeWireClient *m_viewer = nullptr;
};

TEST_F(PipeWireCapture, ACameraRunsForItsViewerUntilTheViewerStops)
{
    EXPECT_FALSE(m_camera->isRunning());
    view();
    EXPECT_TRUE(waitUntil([&] { return m_camera->isRunning(); }, ChangeTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return hasUse(*m_streams, PipeWireSensor::Camera, m_viewer->pid()); }));
    EXPECT_FALSE(m_microphone->isRunning());

    // Stopping the viewer must both stop the camera and empty the uses.
    m_viewer->stop();
    EXPECT_TRUE(
        waitUntil([&] { return !m_camera->isRunning() && m_streams->state().uses.isEmpty(); }, ChangeTimeoutMs));
}

TEST_F(PipeWireCapture, AClaimedProcessIdIsNotBelieved)
{
    // The viewer claims pid 1 in its properties; the use must still carry its real pid and never
    // 1.
    view(QStringLiteral("application.process.id=1,application.name=init,pipewire.sec.pid=1"));
    ASSERT_TRUE(waitUntil([&] { return m_camera->isRunning(); }, ChangeTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return hasUse(*m_streams, PipeWireSensor::Camera, m_viewer->pid()); }));
    EXPECT_FALSE(hasUse(*m_streams, PipeWireSensor::Camera, 1));
}

TEST_F(PipeWireCapture, AMicrophoneRunsForARecordingButNotForARecordingOfWhatIsPlayed)
{
    QTemporaryDir files;
    // One recorder takes the speaker's monitor port and one the microphone's capture port; only
    // the second may give a microphone use.
    const auto ofSpeaker = PipeWireClient::recorder(QStringLiteral("monitorrec"), files.filePath("speaker.wav"));
    ASSERT_TRUE(linkPorts(port(PipeWireServer::SpeakerName, "monitor_FL"), QStringLiteral("monitorrec:input_FL")));
    const auto ofMicrophone = PipeWireClient::recorder(QStringLiteral("rec"), files.filePath("mic.wav"));
    ASSERT_TRUE(linkPorts(port(PipeWireServer::MicName, "capture_1"), QStringLiteral("rec:input_FL")));

    EXPECT_TRUE(waitUntil([&] { return m_microphone->isRunning(); }, ChangeTimeoutMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            return m_streams->state().uses
                == QList<PipeWireSensorUse>{{PipeWireSensor::Microphone, ofMicrophone->pid(), {}}};
        },
        ChangeTimeoutMs));
    EXPECT_FALSE(m_camera->isRunning());

    ofMicrophone->stop();
    EXPECT_TRUE(
        waitUntil([&] { return !m_microphone->isRunning() && m_streams->state().uses.isEmpty(); }, ChangeTimeoutMs));
    // The monitor recorder is still running, yet the microphone reads as stopped, so recording
    // what is played never counts.
    EXPECT_TRUE(ofSpeaker->isRunning());
}

TEST_F(PipeWireCapture, ComesBackWhenPipeWireRestarts)
{
    LogCapture log;
    view();
    ASSERT_TRUE(
        waitUntil([&] { return hasUse(*m_streams, PipeWireSensor::Camera, m_viewer->pid()); }, ChangeTimeoutMs));

    // With the server gone, the streams must report disconnected, drop every use and leave the
    // camera stopped.
    m_server.stop();
    EXPECT_TRUE(waitUntil([&] { return !m_streams->isConnected(); }, ChangeTimeoutMs));
    EXPECT_TRUE(m_streams->state().uses.isEmpty());
    EXPECT_FALSE(m_camera->isRunning());

    ASSERT_TRUE(m_server.start()) << m_server.errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return m_streams->isConnected(); }, ChangeTimeoutMs));
    // The first viewer was lost with the server, so a new one is needed to produce a use.
    view();
    EXPECT_TRUE(
        waitUntil([&] { return hasUse(*m_streams, PipeWireSensor::Camera, m_viewer->pid()); }, ChangeTimeoutMs));
    EXPECT_TRUE(m_camera->isRunning());
    // Across the whole outage the absence is logged exactly once.
    EXPECT_EQ(absentLines(log), 1);
}

TEST(PipeWireSensorStreams, SaysOnceThatPipeWireIsAbsentAndFindsItWhenItComes)
{
    PipeWireServer server;
    LogCapture log;
    // The server object exists but is not started yet, so the streams object begins with nothing
    // to reach.
    PipeWireSensorStreams streams;
    ASSERT_TRUE(waitUntil([&] { return absentLines(log) == 1; }, ChangeTimeoutMs));
    // Several attempts later, still one line.
    waitUntil([] { return false; }, 3 * PipeWireSensorStreams::FirstRetryMs);
    EXPECT_EQ(absentLines(log), 1);
    EXPECT_FALSE(streams.isConnected());

    if (!server.start())
        GTEST_SKIP() << "PipeWire does not start here: " << server.errors().toStdString();
    // Once the server starts, the streams object connects by itself with no further absence line.
    EXPECT_TRUE(waitUntil([&] { return streams.isConnected(); }, ChangeTimeoutMs));
    EXPECT_EQ(absentLines(log), 1);
}

} // namespace
