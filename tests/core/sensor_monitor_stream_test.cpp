// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>

#include "platform/sensor_indicator_stream.h"
#include "support/sensor_monitor_fixture.h"
#include "support/log_capture.h"

namespace {

// A stand-in for the log tool: a shell script that counts its runs, keeps its
// arguments and plays the script of the run it is in.
class StreamTest : public MonitorFixture
{
protected:
    // An hour between ticks keeps the timer out of these tests, so every tick comes from a stream
    // line; the short restart delay keeps restarts quick.
    void SetUp() override
    {
        MonitorFixture::SetUp();
        m_options.tickInterval = std::chrono::hours(1);
        m_options.restartDelay = std::chrono::milliseconds(50);
        // The monitor launches real processes here, unlike PlayedStreamTest, which works with
        // m_fakeStreams.
        m_streams = &m_processStreams;
    }

    // The running stream child, or null.
    ProcessLineStream *child() { return static_cast<ProcessLineStream *>(probe().logProcess()); }

    // Writes a shell script that counts its runs in "runs", keeps its arguments one per line in
    // argsN, writes to stderr (which must never reach the parsed lines), then plays firstRun on
    // run 1 and exits 0, or laterRuns on every run after.
    void writeTool(const QByteArray &firstRun, const QByteArray &laterRuns)
    {
        const QString path = m_dir.filePath(QStringLiteral("log"));
        QFile tool(path);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(
            "#!/bin/sh\n"
            "dir=$(dirname \"$0\")\n"
            "n=$(cat \"$dir/runs\" 2>/dev/null || echo 0)\n"
            "n=$((n + 1))\n"
            "echo $n > \"$dir/runs\"\n"
            "printf '%s\\n' \"$@\" > \"$dir/args$n\"\n"
            "echo 'stderr goes nowhere' >&2\n"
            "if [ $n -eq 1 ]; then\n"
            + firstRun + "\nexit 0\nfi\n" + laterRuns + "\n");
        tool.close();
        // Owner-only permissions with the execute bit, so the process can be launched.
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_options.logProgram = path;
    }

    // The number of runs so far; 0 when the script has never run and the file is missing.
    int runs() const
    {
        QFile file(m_dir.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    // The attributed set at every tick from now on.
    void recordTicks()
    {
        // The list is shared so the lambda kept in m_audio.onAsk holds it alive; every time a tick
        // asks the audio source, the attributed set of that moment is appended.
        auto seen = std::make_shared<QList<QSet<Use>>>();
        m_audio.onAsk = [this, seen] { *seen << probe().attributed(); };
        m_seen = seen;
    }

    std::shared_ptr<QList<QSet<Use>>> m_seen;
};

// A shell command printing one NDJSON line whose eventMessage ends with the given list; inside the
// single quotes \" becomes a JSON-escaped quote.
QByteArray line(const char *list)
{
    return QByteArray("printf '%s\\n' '{\"eventMessage\":\"Active activity attributions changed to ") + list + "\"}'\n";
}

TEST_F(StreamTest, ReadsEveryCompleteLineOnceInOrderAndRestartsAfterTheEnd)
{
    // Run 1 prints a good line, then lines that are not JSON, not an object, a number in
    // eventMessage, the wrong key, an unclosed list, no list and a list with a number, none of
    // which tick; then one line split over two pipe reads, the same line whole, and an empty list
    // without a final line feed.
    writeTool(line("[\\\"mic:a\\\"]")
                  + "echo 'not json'\n"
                    "echo '[\"eventMessage\"]'\n"
                    "echo '{\"eventMessage\":3}'\n"
                    "echo '{\"message\":\"Active activity attributions changed to [\\\"mic:z\\\"]\"}'\n"
                  + line("[\\\"mic:b\\\"")
                  + line("with no list")
                  + line("[\\\"mic:c\\\", 7]")
                  // One line over two reads of the pipe.
                  + "printf '%s' '{\"eventMessage\":\"Active activity attributions changed to [\\\"cam:c\\\", \\\"mi'\n"
                    "sleep 0.3\n"
                    "printf '%s\\n' 'c:d\\\"]\"}'\n"
                  + line("[\\\"cam:c\\\", \\\"mic:d\\\"]")
                  // The last line ends without a line feed.
                  + "printf '%s' '{\"eventMessage\":\"Active activity attributions changed to []\"}'\n",
              line("[\\\"mic:again\\\"]") + "exec sleep 30\n");
    makeMonitor(false);
    LogCapture log;
    m_monitor->start();
    recordTicks();

    // Five ticks are expected: {mic:a}, the split line, the same set again from the whole line,
    // the empty set from the unterminated last line, and {mic:again} from run 2.
    ASSERT_TRUE(waitUntil([&] { return runs() == 2 && m_seen->size() == 5; }));
    const QSet<Use> cd{{Sensor::camera, "c"}, {Sensor::mic, "d"}};
    const QSet<Use> again{{Sensor::mic, "again"}};
    EXPECT_EQ(*m_seen, (QList<QSet<Use>>{{{Sensor::mic, "a"}}, cd, cd, {}, again}));

    // Nothing was said about the skipped lines; one line about the restart.
    QStringList said;
    for (const LogCapture::Line &l : log.in(QStringLiteral("monitor")))
        said << l.message;
    // Skipped lines are dropped without a word; the only line is the restart notice, whose text
    // does not depend on restartDelay.
    EXPECT_EQ(said, QStringList{QStringLiteral("log stream stopped; restarting in 30 s")});

    QFile args(m_dir.filePath(QStringLiteral("args1")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList expected{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                               QStringLiteral("--predicate"), QString::fromUtf16(SensorIndicatorPredicate)};
    // The first run received exactly these five arguments, the predicate passed through unchanged.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(QString::fromUtf16(SensorIndicatorPredicate).size(), 144);

    // After stop, the end of the running process restarts nothing.
    ProcessLineStream *second = child();
    ASSERT_NE(second, nullptr);
    QPointer<ProcessLineStream> watched(second);
    log.clear();
    m_monitor->stop();
    // Stop lets go of the process at once, before it has ended.
    EXPECT_EQ(probe().logProcess(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !watched || !watched->isRunning(); }));
    // 300 ms is well over the 50 ms restart delay, so a restart caused by the process ending would
    // have raised runs to 3.
    runEventsFor(300);
    EXPECT_EQ(runs(), 2);
    EXPECT_TRUE(log.in(QStringLiteral("monitor")).isEmpty());
}

TEST_F(StreamTest, AnOverlongLineIsDroppedAndTheNextOneCounts)
{
    // The first line carries 3,000,000 bytes inside its list and must be dropped whole; the short
    // line after it is the only one that ticks.
    writeTool(
        "printf '%s' '{\"eventMessage\":\"Active activity attributions changed to [\\\"mic:'\n"
        "head -c 3000000 /dev/zero | tr '\\0' x\n"
        "printf '%s\\n' '\\\"]\"}'\n"
            + line("[\\\"mic:short\\\"]") + "exec sleep 30\n",
        "");
    makeMonitor(false);
    m_monitor->start();
    recordTicks();
    ASSERT_TRUE(waitUntil([&] { return !m_seen->isEmpty(); }));
    // A further 100 ms shows no late tick comes from the overlong line.
    runEventsFor(100);
    EXPECT_EQ(*m_seen, (QList<QSet<Use>>{{{Sensor::mic, "short"}}}));
    m_monitor->stop();
}

TEST_F(StreamTest, EndOfOutputEmptiesTheAttributionsUntilTheRestart)
{
    // A longer pause leaves a window between the end of run 1 and run 2 in which the emptied set
    // can be seen.
    m_options.restartDelay = std::chrono::milliseconds(400);
    writeTool(line("[\\\"mic:a\\\"]"), line("[\\\"mic:b\\\"]") + "exec sleep 30\n");
    makeMonitor(false);
    m_audio.running = true;
    m_monitor->start();

    // Run 1 has ended: its process object is still there but not running, and the attributions are
    // emptied.
    ASSERT_TRUE(
        waitUntil([&] { return runs() == 1 && probe().attributed().isEmpty() && child() && !child()->isRunning(); }));
    // No tick ran for the emptied set: the use stays open until the next tick.
    EXPECT_TRUE(probe().open().contains(Use{Sensor::mic, "a"}));
    // After the pause run 2 starts and its line attributes mic:b.
    ASSERT_TRUE(waitUntil([&] { return probe().attributed().contains(Use{Sensor::mic, "b"}); }));
    EXPECT_EQ(runs(), 2);
    m_monitor->stop();
}

TEST_F(StreamTest, StopDuringTheRestartPauseKeepsTheStreamDown)
{
    // The pause is long enough for stop to land inside it.
    m_options.restartDelay = std::chrono::milliseconds(500);
    // Run 1 prints nothing and exits at once, starting the pause.
    writeTool("", "exec sleep 30\n");
    makeMonitor(false);
    m_monitor->start();
    ASSERT_TRUE(waitUntil([&] { return child() && !child()->isRunning(); }));
    m_monitor->stop();
    // 700 ms passes the 500 ms pause, so a restart would have happened by now; runs stays 1.
    runEventsFor(700);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(probe().logProcess(), nullptr);
}

TEST_F(StreamTest, AFailedLaunchIsSaidOnceAndNotRetried)
{
    // No program at this path, so the launch itself fails.
    m_options.logProgram = m_dir.filePath(QStringLiteral("no-such-tool"));
    makeMonitor(false);
    LogCapture log;
    m_monitor->start();
    // 200 ms is several of the fixture's restart delays; a retry would have left a process or
    // logged again.
    runEventsFor(200);
    const auto lines = log.in(QStringLiteral("monitor"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Can't start log stream: ")))
        << lines[0].message.toStdString();
    EXPECT_EQ(probe().logProcess(), nullptr);
    m_monitor->stop();
}

// The same monitor over a played stream: what only a broken pipe shows.
class PlayedStreamTest : public MonitorFixture
{
protected:
    static QByteArray message(const char *list)
    {
        // The same text that line() prints, without shell quoting or a line feed.
        return QByteArray(R"({"eventMessage":"Active activity attributions changed to )") + list + "\"}";
    }
};

TEST_F(PlayedStreamTest, AReadFailureIsSaidThenTheStreamRestartsAndAfterStopNothingCounts)
{
    m_options.tickInterval = std::chrono::hours(1);
    // A 10 ms pause lets the restart happen within the wait below.
    m_options.restartDelay = std::chrono::milliseconds(10);
    makeMonitor(false);
    LogCapture log;
    m_monitor->start();
    // The fake made last is the stream the monitor started; its program and arguments match what
    // the real log tool gets.
    FakeLineStream *first = m_fakeStreams.last();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->program, m_options.logProgram);
    EXPECT_EQ(first->arguments,
              (QStringList{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                           QStringLiteral("--predicate"), QString::fromUtf16(SensorIndicatorPredicate)}));
    first->send(message(R"([\"mic:a\"])"));
    // send is taken in at once: the attributed set changes with no event loop run.
    EXPECT_EQ(probe().attributed(), (QSet<Use>{{Sensor::mic, "a"}}));

    // A read failure is reported, then treated as the end of the stream: restart notice,
    // attributions emptied.
    first->failToRead(QStringLiteral("Error reading from process"));
    QStringList said;
    for (const LogCapture::Line &l : log.in(QStringLiteral("monitor")))
        said << l.message;
    EXPECT_EQ(said,
              (QStringList{QStringLiteral("log stream read failed: Error reading from process"),
                           QStringLiteral("log stream stopped; restarting in 30 s")}));
    EXPECT_TRUE(probe().attributed().isEmpty());

    // After the pause a second stream is made and started once.
    ASSERT_TRUE(waitUntil([&] { return m_fakeStreams.made.size() == 2; }));
    FakeLineStream *second = m_fakeStreams.last();
    EXPECT_EQ(second->starts, 1);
    second->send(message(R"([\"cam:b\"])"));
    EXPECT_EQ(probe().attributed(), (QSet<Use>{{Sensor::camera, "b"}}));

    m_monitor->stop();
    // Stop terminates the current stream once; a line it sends after stop is ignored.
    EXPECT_EQ(second->terminates, 1);
    second->send(message(R"([\"mic:late\"])"));
    EXPECT_EQ(probe().attributed(), (QSet<Use>{{Sensor::camera, "b"}}));
    log.clear();
    // The stream ending after stop makes no third stream and logs nothing.
    second->end();
    runEventsFor(50);
    EXPECT_EQ(m_fakeStreams.made.size(), 2);
    EXPECT_TRUE(log.in(QStringLiteral("monitor")).isEmpty());
}

} // namespace
