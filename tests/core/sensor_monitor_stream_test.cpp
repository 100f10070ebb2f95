// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "sensor_monitor_fixture.h"
#include "support/log_capture.h"

namespace {

// A stand-in for the log tool: a shell script that counts its runs, keeps its
// arguments and plays the script of the run it is in.
class StreamTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        m_options.tickInterval = std::chrono::hours(1);
        m_options.restartDelay = std::chrono::milliseconds(50);
    }

    void writeTool(const QByteArray &firstRun, const QByteArray &laterRuns)
    {
        const QString path = m_dir.filePath(QStringLiteral("log"));
        QFile tool(path);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n"
                   "dir=$(dirname \"$0\")\n"
                   "n=$(cat \"$dir/runs\" 2>/dev/null || echo 0)\n"
                   "n=$((n + 1))\n"
                   "echo $n > \"$dir/runs\"\n"
                   "printf '%s\\n' \"$@\" > \"$dir/args$n\"\n"
                   "echo 'stderr goes nowhere' >&2\n"
                   "if [ $n -eq 1 ]; then\n"
                   + firstRun + "\nexit 0\nfi\n" + laterRuns + "\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_options.logProgram = path;
    }

    int runs() const
    {
        QFile file(m_dir.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    // The attributed set at every tick from now on.
    void recordTicks()
    {
        auto seen = std::make_shared<QList<QSet<Use>>>();
        m_audio.onAsk = [this, seen] { *seen << m_monitor->attributed(); };
        m_seen = seen;
    }

    std::shared_ptr<QList<QSet<Use>>> m_seen;
};

QByteArray line(const char *list)
{
    return QByteArray("printf '%s\\n' '{\"eventMessage\":\"Active activity attributions changed to ") + list
        + "\"}'\n";
}

TEST_F(StreamTest, ReadsEveryCompleteLineOnceInOrderAndRestartsAfterTheEnd)
{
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

    ASSERT_TRUE(waitUntil([&] { return runs() == 2 && m_seen->size() == 5; }));
    const QSet<Use> cd{{Sensor::camera, "c"}, {Sensor::mic, "d"}};
    const QSet<Use> again{{Sensor::mic, "again"}};
    EXPECT_EQ(*m_seen, (QList<QSet<Use>>{{{Sensor::mic, "a"}}, cd, cd, {}, again}));

    // Nothing was said about the skipped lines; one line about the restart.
    QStringList said;
    for (const LogCapture::Line &l : log.in(QStringLiteral("monitor")))
        said << l.message;
    EXPECT_EQ(said, QStringList{QStringLiteral("log stream stopped; restarting in 30 s")});

    QFile args(m_dir.filePath(QStringLiteral("args1")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList expected{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                               QStringLiteral("--predicate"), SensorMonitor::LogPredicate};
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(SensorMonitor::LogPredicate.size(), 144);

    // After stop, the end of the running process restarts nothing.
    QProcess *second = m_monitor->logProcess();
    ASSERT_NE(second, nullptr);
    QPointer<QProcess> watched(second);
    log.clear();
    m_monitor->stop();
    EXPECT_EQ(m_monitor->logProcess(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !watched || watched->state() == QProcess::NotRunning; }));
    runEventsFor(300);
    EXPECT_EQ(runs(), 2);
    EXPECT_TRUE(log.in(QStringLiteral("monitor")).isEmpty());
}

TEST_F(StreamTest, AnOverlongLineIsDroppedAndTheNextOneCounts)
{
    writeTool("printf '%s' '{\"eventMessage\":\"Active activity attributions changed to [\\\"mic:'\n"
              "head -c 3000000 /dev/zero | tr '\\0' x\n"
              "printf '%s\\n' '\\\"]\"}'\n"
                  + line("[\\\"mic:short\\\"]") + "exec sleep 30\n",
              "");
    makeMonitor(false);
    m_monitor->start();
    recordTicks();
    ASSERT_TRUE(waitUntil([&] { return !m_seen->isEmpty(); }));
    runEventsFor(100);
    EXPECT_EQ(*m_seen, (QList<QSet<Use>>{{{Sensor::mic, "short"}}}));
    m_monitor->stop();
}

TEST_F(StreamTest, EndOfOutputEmptiesTheAttributionsUntilTheRestart)
{
    m_options.restartDelay = std::chrono::milliseconds(400);
    writeTool(line("[\\\"mic:a\\\"]"), line("[\\\"mic:b\\\"]") + "exec sleep 30\n");
    makeMonitor(false);
    m_audio.running = true;
    m_monitor->start();

    ASSERT_TRUE(waitUntil([&] { return runs() == 1 && m_monitor->attributed().isEmpty()
                                    && m_monitor->logProcess()
                                    && m_monitor->logProcess()->state() == QProcess::NotRunning; }));
    // No tick ran for the emptied set: the use stays open until the next tick.
    EXPECT_TRUE(m_monitor->open().contains(Use{Sensor::mic, "a"}));
    ASSERT_TRUE(waitUntil([&] { return m_monitor->attributed().contains(Use{Sensor::mic, "b"}); }));
    EXPECT_EQ(runs(), 2);
    m_monitor->stop();
}

TEST_F(StreamTest, StopDuringTheRestartPauseKeepsTheStreamDown)
{
    m_options.restartDelay = std::chrono::milliseconds(500);
    writeTool("", "exec sleep 30\n");
    makeMonitor(false);
    m_monitor->start();
    ASSERT_TRUE(waitUntil([&] { return m_monitor->logProcess()
                                    && m_monitor->logProcess()->state() == QProcess::NotRunning; }));
    m_monitor->stop();
    runEventsFor(700);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(m_monitor->logProcess(), nullptr);
}

TEST_F(StreamTest, AFailedLaunchIsSaidOnceAndNotRetried)
{
    m_options.logProgram = m_dir.filePath(QStringLiteral("no-such-tool"));
    makeMonitor(false);
    LogCapture log;
    m_monitor->start();
    runEventsFor(200);
    const auto lines = log.in(QStringLiteral("monitor"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Can't start log stream: "))) << lines[0].message.toStdString();
    EXPECT_EQ(m_monitor->logProcess(), nullptr);
    m_monitor->stop();
}

} // namespace
