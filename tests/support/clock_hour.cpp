// SPDX-License-Identifier: MIT
#include "support/clock_hour.h"

#include <QDateTime>

#include "support/event_loop.h"

namespace {

qint64 msToNextHour()
{
    const QTime now = QDateTime::currentDateTime().time();
    // Milliseconds left in the local clock hour: at 59:58.500 this is 3,600,000 − (3,540,000 +
    // 58,000 + 500) = 1,500.
    return 3'600'000 - (qint64(now.minute()) * 60'000 + now.second() * 1000 + now.msec());
}

} // namespace

bool waitForRoomInTheClockHour(qint64 needMs)
{
    // When too little remains, at most needMs pass before the hour turns and a full 3,600,000 ms
    // remain, so needMs plus 5 s of slack covers any need shorter than an hour.
    return waitUntil([needMs] { return msToNextHour() > needMs; }, int(needMs) + 5'000);
}
