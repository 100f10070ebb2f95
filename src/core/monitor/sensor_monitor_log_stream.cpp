// SPDX-License-Identifier: MIT
// Following the attribution stream: the child process, its reader and restart.
#include "core/monitor/sensor_monitor.h"

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include "platform/clock.h"
#include "platform/log.h"

namespace {
constexpr int LaunchWaitMs = 10000;
// An attribution line is a few hundred bytes; a longer one is no line of
// ours, and keeping it would let the child fill our memory.
constexpr qsizetype MaxLineBytes = 1 << 20;

// What one reader keeps between reads of its process's output.
struct ReaderState
{
    QByteArray pending;
    // The line being read is too long and is dropped up to its end.
    bool overlong = false;
    bool ended = false;
};
} // namespace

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
    auto *process = new QProcess(this);
    process->setProgram(m_options.logProgram);
    process->setArguments({QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                           QStringLiteral("--predicate"), LogPredicate});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(LaunchWaitMs)) {
        qCCritical(lcMonitor).noquote() << QStringLiteral("Can't start log stream: %1").arg(process->errorString());
        delete process;
        return;
    }
    m_logProcess = process;
    readLogStream(process);
}

void SensorMonitor::readLogStream(QProcess *process)
{
    auto state = std::make_shared<ReaderState>();

    // Every complete line once, in order; a line split over two reads waits
    // for its end.
    auto readLines = [this, process, state] {
        state->pending += process->readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end = state->pending.indexOf('\n'); end >= 0; end = state->pending.indexOf('\n', start)) {
            const QByteArray line = state->pending.sliced(start, end - start);
            start = end + 1;
            if (std::exchange(state->overlong, false))
                continue;
            // Lines that come after a stop (or a replacement) are no longer ours to act on.
            if (m_logProcess == process)
                readLogLine(line);
        }
        state->pending.remove(0, start);
        if (state->pending.size() > MaxLineBytes) {
            state->pending.clear();
            state->overlong = true;
        }
    };

    auto finish = [this, process, state, readLines] {
        if (state->ended)
            return;
        state->ended = true;
        readLines();
        // The output's last line counts even without a line feed.
        if (!state->pending.isEmpty() && !state->overlong) {
            const QByteArray line = std::exchange(state->pending, {});
            if (m_logProcess == process)
                readLogLine(line);
        }
        endLogStream(process);
    };

    connect(process, &QProcess::readyReadStandardOutput, this, readLines);
    connect(process, &QProcess::finished, this, finish);
    connect(process, &QProcess::errorOccurred, this, [process, state, finish](QProcess::ProcessError error) {
        if (error != QProcess::ReadError || state->ended)
            return;
        qCCritical(lcMonitor).noquote() << QStringLiteral("log stream read failed: %1").arg(process->errorString());
        finish();
    });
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

void SensorMonitor::endLogStream(QProcess *process)
{
    if (m_logProcess != process) {
        // Stopped or replaced: this reader ends without a word.
        process->deleteLater();
        return;
    }
    qCCritical(lcMonitor, "log stream stopped; restarting in 30 s");
    m_attributed.clear();
    QTimer::singleShot(m_options.restartDelay, this, [this, process] {
        if (m_logProcess != process)
            return process->deleteLater();
        startLogStream();
        // A failed launch leaves the ended process as the current one.
        if (m_logProcess != process)
            process->deleteLater();
    });
}
