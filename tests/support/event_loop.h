// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// A Qt application object for tests that need an event loop, made on first use.
void ensureCoreApplication();

// Runs the event loop until done() holds or timeoutMs pass; gives done().
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the events that are already queued, and those they queue in turn.
void processPendingEvents();
