// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/pulse_recording_streams.h"
#include "platform/sensor_indicator_stream.h"
#include "sensorlog/attribution_line.h"
#include "support/event_loop.h"
#include "support/pipewire_server.h"
#include "support/pulse_server.h"

namespace {

// Limit for every wait on a log line and for the stream-state waits that share it.
constexpr int LineTimeoutMs = 10'000;

// The one argument list the program serves; other lists are refused, as
// RefusesAnyOtherRequestWithUsage checks.
const QStringList StreamArguments{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                                  QStringLiteral("--predicate"), QString::fromUtf16(SensorIndicatorPredicate)};

// kivimo-sensorlog as the app runs it, with every line it printed so far.
class SensorLog
{
public:
    // With an empty devRoot KIVIMO_SENSORLOG_DEV is not set; the process starts at once, and its
    // output is read only when a wait or lines() calls read().
    explicit SensorLog(const QString &devRoot = {})
    {
        ensureCoreApplication();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No desktop entries: programs are named by their executables.
        environment.insert(QStringLiteral("HOME"), m_data.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_data.path());
        if (!devRoot.isEmpty())
            environment.insert(QStringLiteral("KIVIMO_SENSORLOG_DEV"), devRoot);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(KIVIMO_SENSORLOG), StreamArguments);
    }
    // Asks the program to stop, then kills it if it has not ended within 5 s, so no log outlives
    // its test.
    ~SensorLog()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for a line, after those already taken, whose list satisfies
    // wanted; true when one came.
    bool waitForLine(const std::function<bool(const QStringList &)> &wanted)
    {
        // Each line is taken once, matching or not: m_taken moves past every line looked at, so
        // later waits see only newer lines. Example: with lines [], [mic:x], [] and none taken,
        // waitForList({}) stops at the first and leaves m_taken at 1; a second waitForList({})
        // skips [mic:x] and stops at the third.
        return waitUntil(
            [&]() {
                read();
                while (m_taken < m_lines.size()) {
                    if (wanted(m_lines.at(m_taken++)))
                        return true;
                }
                return false;
            },
            LineTimeoutMs);
    }
    // Compares the whole list, order included, with entries.
    bool waitForList(const QStringList &entries)
    {
        return waitForLine([&entries](const QStringList &line) { return line == entries; });
    }
    // Returns every line printed so far, taken or not, after reading any new output.
    const QList<QStringList> &lines()
    {
        read();
        return m_lines;
    }

private:
    // Splits stdout at newlines; a partial last line stays in m_buffer until its newline arrives.
    // Each line's eventMessage is cut at its first bracket and parsed as a JSON array of strings.
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            // Drops the line and its newline, so the next indexOf starts on the following line.
            m_buffer.remove(0, end + 1);
            const QString message =
                QJsonDocument::fromJson(line).object().value(QStringLiteral("eventMessage")).toString();
            const qsizetype bracket = message.indexOf(QLatin1Char('['));
            QStringList entries;
            for (const QJsonValue &entry : QJsonDocument::fromJson(message.mid(bracket).toUtf8()).array())
                entries << entry.toString();
            m_lines << entries;
        }
    }

    QTemporaryDir m_data;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QStringList> m_lines;
    qsizetype m_taken = 0;
};

// Builds the entry form the log uses for a microphone user.
QString microphoneOf(const QString &id)
{
    return QStringLiteral("mic:") + id;
}

// kivimo-sensorlog over a device folder of its own with one video node,
// which has the major and minor of /dev/null so that opening it needs no
// camera. Without the node (mknod refused), no program runs.
struct LogOverVideoNode
{
    // If mknod fails, node stays empty and log stays null; callers must check node before using
    // log.
    LogOverVideoNode()
    {
        const QString path = dev.filePath(QStringLiteral("video0"));
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            return;
        node = path;
        log = std::make_unique<SensorLog>(dev.path());
    }

    // Declared before log, so destroyed after it: the program is stopped before its device folder
    // is removed.
    QTemporaryDir dev;
    QString node;
    std::unique_ptr<SensorLog> log;
};

TEST(SensorLogProgram, RefusesAnyOtherRequestWithUsage)
{
    // Three refused forms: no arguments, the verb alone, and the first four arguments with x in
    // place of the predicate.
    for (const QStringList &arguments :
         {QStringList{}, QStringList{QStringLiteral("stream")}, StreamArguments.mid(0, 4) + QStringList{"x"}}) {
        QProcess process;
        process.start(QStringLiteral(KIVIMO_SENSORLOG), arguments);
        ASSERT_TRUE(process.waitForFinished(10'000));
        EXPECT_NE(process.exitCode(), 0);
        // The usage goes to stderr and nothing to stdout, so a reader of lines gets none.
        EXPECT_TRUE(process.readAllStandardError().startsWith("usage: kivimo-sensorlog stream"));
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

TEST(SensorLogProgram, NamesTheRecordingProgramThenNobodyAfterItStops)
{
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    SensorLog log;
    // The first, empty list shows the program is running before any recording starts.
    ASSERT_TRUE(log.waitForList({}));

    Recorder recorder(QString::fromLatin1(PulseServer::MicName));
    ASSERT_TRUE(recorder.isRunning());
    EXPECT_TRUE(log.waitForList({microphoneOf(Recorder::executable())}));
    recorder.stop();
    EXPECT_TRUE(log.waitForList({}));
}

TEST(SensorLogProgram, AStreamIsNotCreditedToTheProgramItClaimsToBe)
{
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    ensureCoreApplication();
    // Watches the sound server directly, so the test can tell when the liar's stream exists.
    PulseRecordingStreams streams;
    SensorLog log;
    ASSERT_TRUE(log.waitForList({}));

    // A real process that never spoke to the sound server.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(bystander.waitForStarted());
    const QString bystanderPid = QString::number(bystander.processId());
    // The liar's stream claims the bystander's pid and the binary sleep.
    Recorder liar(QString::fromLatin1(PulseServer::MicName),
                  QStringLiteral("application.process.id=%1 application.process.binary=sleep").arg(bystanderPid));
    // Waits until the server reports a stream claiming the bystander's pid, so that stream exists
    // before the honest one starts.
    ASSERT_TRUE(waitUntil([&]() {
        const QList<RecordingStream> &now = streams.recordings();
        return std::any_of(now.cbegin(), now.cend(),
                           [&](const RecordingStream &s) { return s.claimedPid == bystander.processId(); });
    }));

    // The server reports streams in order, so the honest one's line comes
    // after the liar's stream was judged.
    Recorder honest(QString::fromLatin1(PulseServer::MicName));
    EXPECT_TRUE(log.waitForList({microphoneOf(Recorder::executable())}));
    honest.stop();
    EXPECT_TRUE(log.waitForList({}));
    // No line, from first to last, may name sleep: the claim was never believed.
    for (const QStringList &line : log.lines()) {
        for (const QString &entry : line)
            EXPECT_FALSE(entry.contains(QStringLiteral("sleep"))) << entry.toStdString();
    }
    bystander.kill();
    bystander.waitForFinished();
}

TEST(SensorLogProgram, NamesTheProgramHoldingAVideoDeviceOpen)
{
    LogOverVideoNode device;
    if (device.node.isEmpty())
        GTEST_SKIP() << "mknod needs CAP_MKNOD here";
    SensorLog &log = *device.log;
    const QString &node = device.node;
    ASSERT_TRUE(log.waitForList({}));

    QProcess holder;
    holder.start(QStringLiteral(KIVIMO_TEST_HOLDER), {node});
    ASSERT_TRUE(holder.waitForStarted());
    // The expected entry uses the holder's resolved path, so it matches even when the build path
    // runs through a symlink.
    const QString program = QFileInfo(QStringLiteral(KIVIMO_TEST_HOLDER)).canonicalFilePath();
    EXPECT_TRUE(log.waitForList({QStringLiteral("cam:") + program}));
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(log.waitForList({}));
}

} // namespace

namespace {

QString cameraOf(const QString &id)
{
    return QStringLiteral("cam:") + id;
}

// kivimo-sensorlog beside a PipeWire server of its own.
class SensorLogOnPipeWire : public ::testing::Test
{
protected:
    // A server that fails to start skips the test; the log starts only after it, and its first,
    // empty list is taken here so each test begins from nobody.
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "PipeWire does not start here: " << m_server.errors().toStdString();
        m_log = std::make_unique<SensorLog>();
        ASSERT_TRUE(m_log->waitForList({}));
    }

    // Keeps the viewing in m_viewing so it lives until the test ends or a later view() replaces
    // it; a viewing that failed to link fails the test.
    void view(const QString &claims = {}, const QString &streamClaims = {})
    {
        m_viewing = viewCamera(QStringLiteral("viewer"), claims, streamClaims);
        ASSERT_TRUE(m_viewing.linked);
    }

    // Declared first, so destroyed last, after the viewing and the log that depend on it.
    PipeWireServer m_server;
    std::unique_ptr<SensorLog> m_log;
    CameraViewing m_viewing;
};

TEST_F(SensorLogOnPipeWire, NamesTheProgramViewingACameraThenNobodyAfterItStops)
{
    view();
    EXPECT_TRUE(m_log->waitForList({cameraOf(PipeWireClient::gstreamerExecutable())}));
    m_viewing.viewer->stop();
    EXPECT_TRUE(m_log->waitForList({}));
}

TEST_F(SensorLogOnPipeWire, AViewerIsNamedAsTheProgramItIsWhateverItClaims)
{
    // A real process that never spoke to PipeWire.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(bystander.waitForStarted());
    const QString pid = QString::number(bystander.processId());
    // %1 appears twice and arg fills both with the bystander's pid, so the claims name sleep by
    // pid, binary and security pid alike.
    const QString claims = QStringLiteral(
                               "application.process.id=%1,application.name=sleep,"
                               "application.process.binary=sleep,pipewire.sec.pid=%1")
                               .arg(pid);
    // The stream also names another client as its owner.
    view(claims, claims + QStringLiteral(",client.id=0"));
    // The viewer is named as the GStreamer launcher it really is, not as sleep.
    EXPECT_TRUE(m_log->waitForList({cameraOf(PipeWireClient::gstreamerExecutable())}));
    for (const QStringList &line : m_log->lines()) {
        for (const QString &entry : line)
            EXPECT_FALSE(entry.contains(QStringLiteral("sleep"))) << entry.toStdString();
    }
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(SensorLogOnPipeWire, NamesANativeRecordingButNotARecordingOfWhatIsPlayed)
{
    QTemporaryDir files;
    // One recorder takes what the speaker plays, through its monitor port; the other takes the
    // microphone's capture port.
    const auto ofSpeaker = PipeWireClient::recorder(QStringLiteral("monitorrec"), files.filePath("speaker.wav"));
    ASSERT_TRUE(linkPorts(QStringLiteral("%1:monitor_FL").arg(QLatin1String(PipeWireServer::SpeakerName)),
                          QStringLiteral("monitorrec:input_FL")));
    const auto ofMicrophone = PipeWireClient::recorder(QStringLiteral("rec"), files.filePath("mic.wav"));
    ASSERT_TRUE(linkPorts(QStringLiteral("%1:capture_1").arg(QLatin1String(PipeWireServer::MicName)),
                          QStringLiteral("rec:input_FL")));
    // Only one microphone entry is expected though two recordings run: the recording of the
    // speaker is not named.
    EXPECT_TRUE(m_log->waitForList({microphoneOf(PipeWireClient::recorderExecutable())}));
    // Both recorders are one program: only the end of the microphone's
    // recording tells them apart.
    ofMicrophone->stop();
    EXPECT_TRUE(m_log->waitForList({}));
    // The speaker recording still runs once the list is empty, so the entry never stood for it.
    EXPECT_TRUE(ofSpeaker->isRunning());
}

// A copy of GStreamer's launcher named name, owned by owner.
QString launcherCopy(const QTemporaryDir &dir, const QString &name, uid_t owner)
{
    // Returns an empty string if copying, setting owner and group to owner, or setting mode 0755
    // fails; the caller checks all four paths.
    const QString path = dir.filePath(name);
    if (!QFile::copy(PipeWireClient::gstreamerExecutable(), path)
        || ::chown(QFile::encodeName(path).constData(), owner, owner) != 0
        || ::chmod(QFile::encodeName(path).constData(), 0755) != 0)
        return {};
    return path;
}

TEST_F(SensorLogOnPipeWire, APortalOrAMediaServerIsTakenForWhatItsNameSaysOnlyWhenRootInstalledIt)
{
    // Handing a file to another owner needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can put a program in place here";
    constexpr uid_t Nobody = 65534;
    QTemporaryDir programs;
    const QString portal = launcherCopy(programs, QStringLiteral("xdg-desktop-portal"), 0);
    const QString server = launcherCopy(programs, QStringLiteral("pipewire"), 0);
    QTemporaryDir elsewhere;
    const QString strangePortal = launcherCopy(elsewhere, QStringLiteral("xdg-desktop-portal"), Nobody);
    const QString strangeServer = launcherCopy(elsewhere, QStringLiteral("pipewire"), Nobody);
    ASSERT_FALSE(portal.isEmpty() || server.isEmpty() || strangePortal.isEmpty() || strangeServer.isEmpty());

    struct Case
    {
        const char *name;
        QString program;
        QString appId;
        QStringList expected;
    };
    // Root-owned copies: the portal is named by a well-formed app id and otherwise not at all, and
    // the media server is never named. Copies owned by nobody are named by their own path,
    // whatever they claim.
    const QList<Case> cases{
        {"a portal serving an app", portal, QStringLiteral("org.example.Call"), {cameraOf("org.example.Call")}},
        {"a portal serving an app it could not name", portal, QString(), {}},
        {"a portal naming something else", portal, QStringLiteral("not/an.app"), {}},
        {"a media server", server, QStringLiteral("org.example.Call"), {}},
        {"a portal nobody installed", strangePortal, QStringLiteral("org.example.Call"), {cameraOf(strangePortal)}},
        {"a media server nobody installed", strangeServer, QString(), {cameraOf(strangeServer)}},
    };
    PipeWireSensorStreams streams;
    const auto camera = PipeWireClient::camera();
    const QString cameraPort = QStringLiteral("%1:out_0").arg(QLatin1String(PipeWireServer::CameraName));
    for (const Case &c : cases) {
        // Each case's viewer claims its app id as a portal property; an empty app id gives an
        // empty quoted value.
        const QString claim = QStringLiteral("pipewire.access.portal.app_id=(string)\"%1\"").arg(c.appId);
        const auto viewer = PipeWireClient::viewer(QStringLiteral("case"), claim, {}, c.program);
        ASSERT_TRUE(linkPorts(cameraPort, QStringLiteral("case:in_0"))) << c.name;
        // True once the stream state lists a use by this case's viewer pid, so the viewer is known
        // before the witness starts.
        const auto seen = [&] {
            const QList<PipeWireSensorUse> &uses = streams.state().uses;
            return std::any_of(uses.cbegin(), uses.cend(),
                               [&](const PipeWireSensorUse &use) { return use.pid == viewer->pid(); });
        };
        ASSERT_TRUE(waitUntil(seen, LineTimeoutMs)) << c.name;
        // The server tells every client in the same order: by the time the
        // witness's recording is named, the case's viewer was judged.
        const auto witness = PipeWireClient::recorder(QStringLiteral("witness"), programs.filePath("witness.wav"));
        ASSERT_TRUE(linkPorts(QStringLiteral("%1:capture_1").arg(QLatin1String(PipeWireServer::MicName)),
                              QStringLiteral("witness:input_FL")))
            << c.name;
        // The witness's microphone entry is always added; sorting puts cam: before mic: so the
        // list can be compared as a whole.
        QStringList expected = c.expected;
        expected << microphoneOf(PipeWireClient::recorderExecutable());
        expected.sort();
        EXPECT_TRUE(m_log->waitForList(expected)) << c.name;
        viewer->stop();
        witness->stop();
        // With both stopped, the log must return to an empty list before the next case begins.
        EXPECT_TRUE(m_log->waitForList({})) << c.name;
    }
}

TEST_F(SensorLogOnPipeWire, AProgramSeenByTheDeviceScanAndThroughPipeWireIsNamedOnce)
{
    // A log of its own over the device folder, beside the fixture's log; the fixture's server
    // still runs.
    LogOverVideoNode device;
    if (device.node.isEmpty())
        GTEST_SKIP() << "mknod needs CAP_MKNOD here";
    ASSERT_TRUE(device.log->waitForList({}));
    PipeWireSensorStreams streams;

    const auto camera = PipeWireClient::camera();
    // One program both views the camera through PipeWire and holds the device.
    PipeWireClient viewer(QStringLiteral("gst-launch-1.0"),
                          {QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
                           QStringLiteral("stream-properties=p,node.name=viewer"), QStringLiteral("!"),
                           QStringLiteral("fakesink"), QStringLiteral("filesrc"),
                           QStringLiteral("location=") + device.node, QStringLiteral("!"), QStringLiteral("fakesink")});
    ASSERT_TRUE(linkPorts(QStringLiteral("%1:out_0").arg(QLatin1String(PipeWireServer::CameraName)),
                          QStringLiteral("viewer:in_0")));
    // Waits until PipeWire shows the camera in use before looking for the named entry.
    ASSERT_TRUE(waitUntil([&] { return streams.state().cameraRunning; }, LineTimeoutMs));
    const QStringList once{cameraOf(PipeWireClient::gstreamerExecutable())};
    EXPECT_TRUE(device.log->waitForList(once));
    viewer.stop();
    EXPECT_TRUE(device.log->waitForList({}));
    // No line may list the launcher twice or add any other entry: each is either empty or the
    // single entry.
    for (const QStringList &line : device.log->lines())
        EXPECT_TRUE(line.isEmpty() || line == once) << line.join(u' ').toStdString();
}

TEST_F(SensorLogOnPipeWire, NamesTheViewerAgainAfterPipeWireRestarts)
{
    view();
    ASSERT_TRUE(m_log->waitForList({cameraOf(PipeWireClient::gstreamerExecutable())}));
    // Stopping the server must clear the list, and after a restart a new view must be named again.
    m_server.stop();
    EXPECT_TRUE(m_log->waitForList({}));
    ASSERT_TRUE(m_server.start()) << m_server.errors().toStdString();
    view();
    EXPECT_TRUE(m_log->waitForList({cameraOf(PipeWireClient::gstreamerExecutable())}));
}

} // namespace
