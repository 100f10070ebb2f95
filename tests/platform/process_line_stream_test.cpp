// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/desktop/line_splitter.h"
#include "platform/desktop/process_line_stream.h"
#include "support/event_loop.h"

namespace {

// The lines a splitter with a 4-byte limit hands on, for the same bytes cut
// into reads of every size: one read, pieces of one byte, and in between.
TEST(LineSplitter, EveryLineOnceInOrderAndOverlongOnesDroppedHoweverTheyArrive)
{
    // Each case gives the input bytes and the lines a splitter with a 4-byte limit should pass on,
    // in order.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QList<QByteArray> lines;
    };
    const QList<Case> cases{
        {"plain lines", "ab\ncd\n", {"ab", "cd"}},
        {"empty lines count", "\nab\n\n", {"", "ab", ""}},
        {"the limit itself is kept", "abcd\nx\n", {"abcd", "x"}},
        {"one over the limit is dropped", "abcde\nx\n", {"x"}},
        {"a long one between short ones", "a\nabcdefghijklmn\nb\n", {"a", "b"}},
        {"two long ones in a row", "abcdefgh\nijklmnop\nc\n", {"c"}},
        {"the last line without a line feed", "a\nbc", {"a", "bc"}},
        {"a last line that is too long", "a\nbcdefgh", {"a"}},
    };
    for (const Case &c : cases) {
        // Every read size from one byte to the whole input is tried. For "ab\ncd\n" (6 bytes) with
        // piece 4, the reads are "ab\nc" and "d\n", because mid clamps the last read to what is
        // left.
        for (qsizetype piece = 1; piece <= c.bytes.size(); ++piece) {
            SCOPED_TRACE(testing::Message() << c.what << ", reads of " << piece);
            // Each read size gets a new splitter, so no partial line from one run carries into the
            // next.
            LineSplitter splitter(4);
            QList<QByteArray> got;
            const auto sink = [&](const QByteArray &line) { got << line; };
            for (qsizetype at = 0; at < c.bytes.size(); at += piece)
                splitter.append(c.bytes.mid(at, piece), sink);
            // finish passes on the bytes left after the last line feed, which is how "a\nbc" still
            // yields "bc", and how an overlong tail like "bcdefgh" is dropped.
            splitter.finish(sink);
            EXPECT_EQ(got, c.lines);
        }
    }
}

class ProcessLineStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test. The streams below are only observed through signals while
        // waitUntil waits.
        ensureCoreApplication();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Records what the stream says.
    void listen(LineStream &stream)
    {
        // Each signal is recorded separately, so a test can check lines, the count of ends and
        // failure texts on their own.
        QObject::connect(&stream, &LineStream::lineRead, [this](const QByteArray &line) { m_lines << line; });
        QObject::connect(&stream, &LineStream::ended, [this] { ++m_ends; });
        QObject::connect(&stream, &LineStream::failedToStart, [this](const QString &error) { m_failures << error; });
    }

    QTemporaryDir m_dir;
    QList<QByteArray> m_lines;
    int m_ends = 0;
    QStringList m_failures;
};

TEST_F(ProcessLineStreamTest, ReadsTheChildsLinesAndDropsOneOverAMebibyte)
{
    ProcessLineStream stream;
    listen(stream);
    // The long line comes in many reads of the pipe, its line feed last.
    stream.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("echo first; echo oops >&2; printf '%s' \"$1\";"
                                 "head -c 2000000 /dev/zero | tr '\\0' x; echo;"
                                 "sleep 0.2; printf last"),
                  QStringLiteral("sh"), QStringLiteral("start-of-long-line")});
    // The expected lines show three things. The "oops" written to stderr is not read. The line of
    // 18 + 2,000,000 bytes, which is over 1,048,576, is dropped whole. The final "last", which has
    // no line feed, still arrives before ended.
    ASSERT_TRUE(waitUntil([&] { return m_ends == 1; }));
    EXPECT_EQ(m_lines, (QList<QByteArray>{"first", "last"}));
    EXPECT_TRUE(m_failures.isEmpty());
    // Once ended has been signalled, the stream no longer reports a running child.
    EXPECT_FALSE(stream.isRunning());
}

TEST_F(ProcessLineStreamTest, AFailedStartIsReportedLaterAndEndsNothing)
{
    ProcessLineStream stream;
    listen(stream);
    stream.start(m_dir.filePath(QStringLiteral("no-such-program")), {});
    // Nothing is reported from inside start; the failure must arrive later, through the event
    // loop.
    EXPECT_TRUE(m_failures.isEmpty()) << "start waited for the launch";
    ASSERT_TRUE(waitUntil([&] { return !m_failures.isEmpty(); }));
    // Handling the remaining events before counting lets any second failure or any ended signal
    // show up in the counts.
    processPendingEvents();
    EXPECT_EQ(m_failures.size(), 1);
    EXPECT_FALSE(m_failures.at(0).isEmpty());
    EXPECT_EQ(m_ends, 0);
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(ProcessLineStreamTest, TerminateEndsTheOutput)
{
    ProcessLineStream stream;
    listen(stream);
    // exec replaces the shell with sleep, so the child that terminate reaches is the sleeping
    // program itself, and it keeps running until it is stopped.
    stream.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 30")});
    ASSERT_TRUE(waitUntil([&] { return m_lines == QList<QByteArray>{"ready"}; }));
    EXPECT_TRUE(stream.isRunning());
    stream.terminate();
    // A terminated child still ends the stream exactly once.
    ASSERT_TRUE(waitUntil([&] { return m_ends == 1; }));
    EXPECT_FALSE(stream.isRunning());
}

} // namespace
