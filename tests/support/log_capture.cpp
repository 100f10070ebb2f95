// SPDX-License-Identifier: MIT
#include "support/log_capture.h"

#include <QMessageLogContext>

namespace {
// The capture now in force; the static handler reaches the lines only through this pointer, which
// stays null while no capture lives.
QList<LogCapture::Line> *g_lines = nullptr;
} // namespace

LogCapture::LogCapture()
{
    g_lines = &m_lines;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_lines = nullptr;
}

QList<LogCapture::Line> LogCapture::in(const QString &category) const
{
    // Only whole categories match, so a line in "store.cache" is not among those for "store".
    const QString full = QStringLiteral("io.kivimo.Kivimo.") + category;
    QList<Line> result;
    for (const Line &line : m_lines) {
        if (line.category == full)
            result << line;
    }
    return result;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A line without a category is kept with an empty one; nothing is passed on to the previous
    // handler, so captured lines are not printed.
    if (g_lines)
        g_lines->append({type, QString::fromUtf8(context.category ? context.category : ""), message});
}
