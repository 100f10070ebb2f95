// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QByteArray>

// Cuts a byte stream that arrives in reads of any size into lines, and drops
// every line longer than a limit, whether it came in one read or in many.
class LineSplitter
{
public:
    using Sink = std::function<void(const QByteArray &line)>;

    explicit LineSplitter(qsizetype maxLineBytes);

    // Hands every line completed by these bytes to sink, in order.
    void append(const QByteArray &bytes, const Sink &sink);
    // The end of the stream: a last line without a line feed counts.
    void finish(const Sink &sink);

private:
    const qsizetype m_maxLineBytes;
    QByteArray m_pending;
    // The line being read is too long and is dropped up to its end.
    bool m_overlong = false;
};
