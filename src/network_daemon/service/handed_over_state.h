// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>

class Counter;
class EbpfFlowSource;

// What one run of the daemon leaves to the next, so that a restart loses no
// count: the counts no app has taken yet, and where each open TCP socket's
// counts stood at the last scan. Written to a file of the daemon's state
// folder that only root may read, whole or not at all, after each scan that
// changed the counts, after each take that handed any over and at the end.
// After a scan, for a tenth of a core at most: with many counts waiting (a
// write of 100,000 takes over a second), the next write waits nine times as
// long as the last one took. A kill loses what the last write did not hold:
// one scan's worth, unless writing is that slow. Read back at start, before
// counting.
class HandedOverState
{
public:
    static constexpr char DefaultDirectory[] = "/var/lib/kivimo";
    static constexpr char FileName[] = "handed-over.json";
    static constexpr qint64 RetryAfterFailureMs = 60'000;

    HandedOverState(Counter &counter, EbpfFlowSource &kernelSource, QString directory);

    // Adds what the file holds to the counter and hands the sockets' marks
    // to the flow source, which must not have started yet.
    void restore();
    // Writes now, whatever the last write cost (at the end of a run).
    void save();
    // Writes if the counts changed since the last write and the last write's
    // cost allows; else the next call does.
    void saveIfChanged();
    // Writes if the counts changed since the last write, whatever its cost:
    // after a take, whose counts must not be handed over again.
    void saveIfTaken();
    QString filePath() const;

private:
    Counter &m_counter;
    EbpfFlowSource &m_kernelSource;
    const QString m_directory;
    quint64 m_savedChanges = 0;
    bool m_saved = false;
    QElapsedTimer m_clock;
    qint64 m_nextSaveAtMs = 0;
};
