// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>

#include "platform/line_stream.h"
#include "platform/desktop/line_splitter.h"

// A line stream over a child process.
class ProcessLineStream final : public LineStream
{
    Q_OBJECT

public:
    explicit ProcessLineStream(QObject *parent = nullptr);
    // A child still running is ended here, quietly (the one wait at quit).
    ~ProcessLineStream() override;

    void start(const QString &program, const QStringList &arguments) override;
    void terminate() override;

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    void readLines();
    void finish();

    QProcess m_process;
    LineSplitter m_splitter{MaxLineBytes};
    bool m_ended = false;
};

class ProcessLineStreams final : public LineStreams
{
public:
    std::unique_ptr<LineStream> make() override;
};
