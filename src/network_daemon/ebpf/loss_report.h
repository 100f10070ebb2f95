// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

class FlowHandler;
struct kivimo_flows;

// What found no room in the kernel's records: the bytes of such sockets,
// reported as one flow of no program, and how many sockets they were, logged
// once a minute (and said to persist after five minutes in a row).
class LossReport
{
public:
    static constexpr double LogSeconds = 60;
    // Minutes in a row with losses after which the log says they persist.
    static constexpr int PersistentMinutes = 5;

    struct Overflow
    {
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
        quint64 sockets = 0;
    };
    // The kernel's overflow counts, summed over its CPUs; none without
    // programs.
    static Overflow read(const kivimo_flows *kernel);
    // The identifier of the flow that holds the bytes of sockets that found
    // no room.
    static QByteArray identifier() { return QByteArrayLiteral("overflow"); }

    // Starts over, the last line logged at now.
    void restart(double now);
    // Reports overflow's bytes to handler when they changed, opening the
    // flow with the first.
    void reportBytes(const Overflow &overflow, FlowHandler &handler);
    // A minute has passed since the last line.
    bool due(double now) const { return now - m_loggedAt >= LogSeconds; }
    // Logs how many sockets found no room since the last line, if any did:
    // lost is the count since start.
    void logLosses(quint64 lost, double now);

private:
    Overflow m_reported;
    bool m_open = false;
    quint64 m_logged = 0;
    double m_loggedAt = 0;
    int m_minutes = 0;
};
