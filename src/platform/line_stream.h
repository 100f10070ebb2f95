// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// A child program whose standard output is read as lines of text. Nothing
// here waits on the child: its start, its lines and its end arrive as
// signals on the event loop.
class LineStream : public QObject
{
    Q_OBJECT

public:
    // Longer lines are no lines of ours: keeping one would let the child fill
    // our memory. Such a line is dropped whole, up to its line feed.
    static constexpr qsizetype MaxLineBytes = qsizetype(1) << 20;

    using QObject::QObject;

    // Starts the program once, with no input and its error output dropped;
    // returns at once. failedToStart follows when it cannot run.
    virtual void start(const QString &program, const QStringList &arguments) = 0;
    // Asks the program to end; ended follows when its output has.
    virtual void terminate() = 0;

signals:
    // Every complete line once, in order, without its line feed; the last
    // line of the output counts also without one.
    void lineRead(const QByteArray &line);
    void failedToStart(const QString &error);
    // Reading the output failed; ended follows.
    void readFailed(const QString &error);
    // The output has ended (the program ended or closed it). Once per start.
    void ended();
};

// Makes the line streams, one per run of a program.
class LineStreams
{
public:
    virtual ~LineStreams() = default;
    virtual std::unique_ptr<LineStream> make() = 0;
};
