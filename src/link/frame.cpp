// SPDX-License-Identifier: MIT
#include "link/frame.h"

#include <QtEndian>

QByteArray encodeFrame(const QByteArray &payload)
{
    Q_ASSERT(quint64(payload.size()) <= MaxFrameBytes);
    QByteArray frame(FrameHeaderBytes, Qt::Uninitialized);
    // Example: a 300-byte payload gets the header 00 00 01 2C.
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

FrameReader::FrameReader(quint32 maxPayloadBytes)
    : m_maxPayloadBytes(maxPayloadBytes)
{
}

void FrameReader::append(const QByteArray &bytes)
{
    // After a failure, incoming bytes are dropped rather than buffered.
    if (!m_failed)
        m_buffer.append(bytes);
}

std::optional<QByteArray> FrameReader::next()
{
    if (m_failed || m_buffer.size() < FrameHeaderBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // The length is checked as soon as the header arrives, so an oversized claim fails after four
    // bytes; clearing frees what was held.
    if (length > m_maxPayloadBytes) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // The sum is taken in 64 bits so a length near 2^32 cannot wrap.
    if (quint64(m_buffer.size()) < FrameHeaderBytes + quint64(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(FrameHeaderBytes, length);
    // Removing the consumed frame leaves any following frame at the front for the next call.
    m_buffer.remove(0, FrameHeaderBytes + length);
    return payload;
}

qsizetype FrameReader::pending() const
{
    if (m_failed)
        return 0;
    if (m_buffer.size() < FrameHeaderBytes)
        return FrameHeaderBytes - m_buffer.size();
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Example: a header saying 10 with 9 bytes buffered leaves 14 − 9 = 5 pending.
    return qMax<qsizetype>(0, FrameHeaderBytes + qsizetype(length) - m_buffer.size());
}
