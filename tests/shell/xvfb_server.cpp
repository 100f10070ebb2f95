// SPDX-License-Identifier: MIT
#include "xvfb_server.h"

#include <QMap>
#include <QRegularExpression>

#include "support/event_loop.h"

// The DISPLAY value from before is kept so the destructor can restore it. qgetenv gives a null
// array when the variable is unset, and the destructor treats that differently from a value that
// is set but empty.
XvfbServer::XvfbServer(const QString &screen)
    : m_previousDisplay(qgetenv("DISPLAY"))
{
    ensureCoreApplication();
    // -displayfd: the server picks a free display and writes its number once it listens.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    screen + QStringLiteral("x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // If Xvfb fails to start or no number is read, m_display stays empty, so isRunning reports
    // false and DISPLAY is left unchanged.
    if (!m_server.waitForStarted(5000))
        return;
    QByteArray line;
    // The number can arrive in pieces, so output is gathered until a newline ends it or 10 s pass
    // with nothing new. For example, "1" and then "7\n" give ":17".
    while (!line.endsWith('\n') && m_server.waitForReadyRead(10'000))
        line += m_server.readAllStandardOutput();
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (!ok)
        return;
    m_display = QStringLiteral(":%1").arg(number);
    qputenv("DISPLAY", m_display.toUtf8());
}

XvfbServer::~XvfbServer()
{
    // Xvfb first gets a polite terminate. If it has not exited within 5 s, it is killed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    // An unset DISPLAY is unset again rather than left set to an empty value.
    if (m_previousDisplay.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", m_previousDisplay);
}

bool XvfbServer::showsWindowTitled(const QString &title) const
{
    // The title is escaped and anchored with ^ and $, so it matches the whole window name
    // literally, not as a pattern.
    const ProgramResult found =
        runToEnd(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
                 10'000);
    return found.exitCode == 0 && !found.output.trimmed().isEmpty();
}

QRect XvfbServer::windowGeometry(const QString &title) const
{
    const ProgramResult found =
        runToEnd(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'),
                  QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")},
                 10'000);
    // X=.. Y=.. WIDTH=.. HEIGHT=.., one to a line.
    QMap<QString, int> values;
    // Each "KEY=value" line fills the map. Lines with no '=' or a leading '=' are skipped. If
    // several windows match, later values overwrite earlier ones.
    for (const QByteArray &line : found.output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
    }
    // Without WIDTH, a default QRect is returned, which is invalid.
    if (found.exitCode != 0 || !values.contains(QStringLiteral("WIDTH")))
        return {};
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
            values.value(QStringLiteral("HEIGHT"))};
}
