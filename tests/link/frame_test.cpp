// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QList>

#include "link/frame.h"

namespace {

// The stream holds three frames, one of them empty and one of 70000 bytes. It is fed in chunks of
// 1, 3, 4096 and the whole stream, and next() is drained after each append because one chunk may
// complete several frames. With every frame read, pending() reports FrameHeaderBytes.
TEST(Frame, ReassemblesFramesFromAnySplitOfTheStream)
{
    const QByteArray stream = encodeFrame("first") + encodeFrame({}) + encodeFrame(QByteArray(70000, 'x'));
    for (const qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(4096), stream.size()}) {
        FrameReader reader;
        QList<QByteArray> frames;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            while (const std::optional<QByteArray> frame = reader.next())
                frames.append(*frame);
        }
        ASSERT_EQ(frames.size(), 3) << chunk;
        EXPECT_EQ(frames.at(0), "first");
        EXPECT_TRUE(frames.at(1).isEmpty());
        EXPECT_EQ(frames.at(2), QByteArray(70000, 'x'));
        EXPECT_EQ(reader.pending(), FrameHeaderBytes);
    }
}

// With a limit of 16, a four-byte length of 0x11 (17, one over the limit) fails the reader. A
// well-formed frame appended later still yields nothing.
TEST(Frame, ALengthBeyondTheLimitFailsTheReaderForGood)
{
    FrameReader reader(16);
    reader.append(QByteArray::fromHex("00000011") + QByteArray(17, 'x'));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.failed());
    reader.append(encodeFrame("ok"));
    EXPECT_FALSE(reader.next());

    FrameReader defaultLimit;
    // The default limit rejects a length of all ones from the header alone.
    defaultLimit.append(QByteArray::fromHex("ffffffff"));
    EXPECT_FALSE(defaultLimit.next());
    EXPECT_TRUE(defaultLimit.failed());
}

} // namespace
