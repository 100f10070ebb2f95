// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// A big upload is flagged per app and clock hour: one that runs across the top
// of an hour is counted in two parts, each of which may stay under the
// threshold. A test that makes a real upload and expects it flagged first
// waits, when it is too near the end of an hour, for the next one to begin.
//
// Waits (serving events) until at least needMs remain in this process's clock
// hour, the zone the daemon and the app run in under the test's environment;
// gives false only if that never came.
bool waitForRoomInTheClockHour(qint64 needMs);
