// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QtGlobal>

// One data object on a stream socket: a 4-byte big-endian length, then that
// many bytes.
inline constexpr qsizetype FrameHeaderBytes = 4;
// Big enough for a drain of some hundred thousand buckets; a peer that claims
// more is not trusted to allocate it.
inline constexpr quint32 MaxFrameBytes = 64u * 1024u * 1024u;

QByteArray encodeFrame(const QByteArray &payload);

// Collects bytes as they arrive and hands out whole frames. A frame longer
// than the reader's limit puts it in a failed state for good.
class FrameReader
{
public:
    explicit FrameReader(quint32 maxPayloadBytes = MaxFrameBytes);

    void append(const QByteArray &bytes);
    // The next whole frame, or nothing while incomplete or failed.
    std::optional<QByteArray> next();
    bool failed() const { return m_failed; }
    // Bytes still wanted to finish the frame in progress (header included).
    qsizetype pending() const;

private:
    quint32 m_maxPayloadBytes;
    QByteArray m_buffer;
    bool m_failed = false;
};
