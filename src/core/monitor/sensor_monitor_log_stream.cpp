// SPDX-License-Identifier: MIT
// Following the attribution stream: the child process, its reader and restart.
#include "core/monitor/sensor_monitor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "platform/clock.h"
#include "platform/line_stream.h"
#include "platform/log.h"
#include "platform/sensor_indicator_stream.h"

std::optional<QSet<Use>> SensorMonitor::parseAttributions(QStringView message)
{
    const qsizetype bracket = message.indexOf(u'[');
    if (bracket < 0)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.sliced(bracket).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray entries = document.array();
    QSet<Use> uses;
    for (const QJsonValue &entry : entries) {
        // A list with anything but strings does not decode as a whole.
        if (!entry.isString())
            return std::nullopt;
        if (const std::optional<Use> use = Use::fromAttribution(entry.toString()))
            uses.insert(*use);
    }
    return uses;
}

void SensorMonitor::startLogStream()
{
    LineStream *stream = m_platform.streams.make().release();
    stream->setParent(this);
    connect(stream, &LineStream::lineRead, this, [this, stream](const QByteArray &line) {
        // Lines that come after a stop (or a replacement) are no longer ours to act on.
        if (m_logProcess == stream)
            readLogLine(line);
    });
    connect(stream, &LineStream::readFailed, this, [](const QString &error) {
        qCCritical(lcMonitor).noquote() << QStringLiteral("log stream read failed: %1").arg(error);
    });
    connect(stream, &LineStream::ended, this, [this, stream] { endLogStream(stream); });
    connect(stream, &LineStream::failedToStart, this, [this, stream](const QString &error) {
        qCCritical(lcMonitor).noquote() << QStringLiteral("Can't start log stream: %1").arg(error);
        // No retry: the monitor stays without attributions.
        if (m_logProcess == stream)
            m_logProcess = nullptr;
        stream->deleteLater();
    });
    m_logProcess = stream;
    stream->start(m_options.logProgram, sensorIndicatorStreamArguments());
}

void SensorMonitor::readLogLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonValue message = document.object().value(QLatin1String("eventMessage"));
    if (!message.isString())
        return;
    std::optional<QSet<Use>> uses = parseAttributions(message.toString());
    if (!uses)
        return;
    m_attributed = std::move(*uses);
    // Every parsed message runs a tick, also one that repeats the last set.
    tick(m_platform.clock.now());
}

void SensorMonitor::endLogStream(LineStream *process)
{
    if (m_logProcess != process) {
        // Stopped or replaced: this reader ends without a word.
        process->deleteLater();
        return;
    }
    qCCritical(lcMonitor, "log stream stopped; restarting in 30 s");
    m_attributed.clear();
    QTimer::singleShot(m_options.restartDelay, this, [this, process] {
        process->deleteLater();
        if (m_logProcess == process)
            startLogStream();
    });
}
