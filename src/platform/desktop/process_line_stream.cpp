// SPDX-License-Identifier: MIT
#include "platform/desktop/process_line_stream.h"

namespace {
// Bounds each wait in the destructor: up to one second for the child to end by itself, then one
// more after killing it, so destruction blocks for about two seconds at most.
constexpr int ProcessEndWaitMs = 1000;
} // namespace

ProcessLineStream::ProcessLineStream(QObject *parent)
    : LineStream(parent)
{
    // With input from the null device the child reads end-of-file at once and never waits on a
    // pipe; its errors are discarded, so only standard output reaches the splitter.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProcessLineStream::readLines);
    connect(&m_process, &QProcess::finished, this, &ProcessLineStream::finish);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            emit failedToStart(m_process.errorString());
        } else if (error == QProcess::ReadError && !m_ended) {
            emit readFailed(m_process.errorString());
            finish();
        }
    });
}

ProcessLineStream::~ProcessLineStream()
{
    // Disconnecting first keeps the finished and error signals raised while waiting below from
    // running finish or emitting on an object being destroyed.
    m_process.disconnect(this);
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (!m_process.waitForFinished(ProcessEndWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(ProcessEndWaitMs);
    }
}

void ProcessLineStream::start(const QString &program, const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.start(QIODevice::ReadOnly);
}

void ProcessLineStream::terminate()
{
    m_process.terminate();
}

void ProcessLineStream::readLines()
{
    m_splitter.append(m_process.readAllStandardOutput(), [this](const QByteArray &line) { emit lineRead(line); });
}

void ProcessLineStream::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    // Takes output still unread before the splitter flushes its partial last line, so the last
    // lines come out in order and none is lost.
    readLines();
    m_splitter.finish([this](const QByteArray &line) { emit lineRead(line); });
    emit ended();
}

std::unique_ptr<LineStream> ProcessLineStreams::make()
{
    return std::make_unique<ProcessLineStream>();
}
