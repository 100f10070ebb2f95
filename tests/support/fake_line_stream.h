// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointer>

#include "platform/line_stream.h"

// A line stream the test plays: it says what it was started with and sends
// the lines, the end and the failures the test asks for. No meta-object of
// its own, so that the benchmarks can use it without the moc.
class FakeLineStream final : public LineStream
{
public:
    void start(const QString &startedProgram, const QStringList &startedArguments) override
    {
        program = startedProgram;
        arguments = startedArguments;
        ++starts;
    }
    void terminate() override { ++terminates; }

    void send(const QByteArray &line) { emit lineRead(line); }
    void end() { emit ended(); }
    void failToStart(const QString &error) { emit failedToStart(error); }
    void failToRead(const QString &error)
    {
        emit readFailed(error);
        emit ended();
    }

    QString program;
    QStringList arguments;
    int starts = 0;
    int terminates = 0;
};

// Hands out fake streams and keeps track of them while they live.
class FakeLineStreams final : public LineStreams
{
public:
    std::unique_ptr<LineStream> make() override
    {
        auto stream = std::make_unique<FakeLineStream>();
        made << stream.get();
        return stream;
    }

    FakeLineStream *last() const { return made.isEmpty() ? nullptr : made.last().data(); }

    QList<QPointer<FakeLineStream>> made;
};
