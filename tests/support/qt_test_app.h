// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Makes sure a QCoreApplication exists, so that child processes, timers and
// socket notifiers work in a test executable with GoogleTest's own main().
void makeTestApplication();

// Runs the event loop until the condition holds or the timeout ends; tells
// whether it held.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Runs the event loop for the given time.
void spinFor(int ms);
