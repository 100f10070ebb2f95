// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

// A Qt application object for tests that need an event loop, made on first use.
void ensureCoreApplication();

// Runs the event loop until done() holds or timeoutMs pass; gives done().
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the events that are already queued, and those they queue in turn.
void processPendingEvents();

// How a program run to its end ended: its exit code (-1 when it crashed,
// never started or was killed at the time limit) and its standard output.
struct ProgramResult
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end while the event loop keeps serving, so a test's
// own servers answer it; one that outlives timeoutMs is killed.
ProgramResult runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 60'000);
