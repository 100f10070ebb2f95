// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class Counter;
class EbpfFlowSource;

// What one run of the daemon leaves to the next, so that a restart loses no
// count: the counts no app has taken yet, and where each open TCP socket's
// counts stood at the last scan. Written to a file of the daemon's state
// folder that only root may read, whole or not at all, after each scan that
// changed the counts, after each take and at the end; a kill loses at most
// what the last scan had not read. Read back at start, before counting.
class HandedOverState
{
public:
    static constexpr char DefaultDirectory[] = "/var/lib/kivimo";
    static constexpr char FileName[] = "handed-over.json";

    HandedOverState(Counter &counter, EbpfFlowSource &kernelSource, QString directory);

    // Adds what the file holds to the counter and hands the sockets' marks
    // to the flow source, which must not have started yet.
    void restore();
    void save();
    void saveIfChanged();
    QString filePath() const;

private:
    Counter &m_counter;
    EbpfFlowSource &m_kernelSource;
    const QString m_directory;
    quint64 m_savedChanges = 0;
    bool m_saved = false;
};
