// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtMessageHandler>

// Collects every log line written while it lives, with its category and level.
// One at a time; it restores the previous handler when destroyed.
class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<Line> &lines() const { return m_lines; }
    // Lines of one category ("store" for "io.kivimo.Kivimo.store").
    QList<Line> in(const QString &category) const;
    void clear() { m_lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};
