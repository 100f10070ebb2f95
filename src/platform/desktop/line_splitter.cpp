// SPDX-License-Identifier: MIT
#include "platform/desktop/line_splitter.h"

#include <utility>

LineSplitter::LineSplitter(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{
}

void LineSplitter::append(const QByteArray &bytes, const Sink &sink)
{
    m_pending += bytes;
    qsizetype start = 0;
    // Each line feed found from start closes a line, and start moves past it. What is left
    // afterwards is an unfinished line.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        const qsizetype length = end - start;
        const qsizetype from = std::exchange(start, end + 1);
        // The first line ended after an overflow is dropped once, clearing the flag. With limit 4,
        // "abcdef" sets the flag; then "g\nhi\n" drops "g" and passes "hi".
        if (std::exchange(m_overlong, false) || length > m_maxLineBytes)
            continue;
        sink(m_pending.sliced(from, length));
    }
    m_pending.remove(0, start);
    // Clearing an unfinished line longer than the limit keeps memory bounded while the rest of it
    // streams in.
    if (m_pending.size() > m_maxLineBytes) {
        m_pending.clear();
        m_overlong = true;
    }
}

void LineSplitter::finish(const Sink &sink)
{
    const QByteArray last = std::exchange(m_pending, {});
    // A trailing line that was flagged as overlong is dropped, and an empty remainder is not a
    // line.
    if (!std::exchange(m_overlong, false) && !last.isEmpty())
        sink(last);
}
