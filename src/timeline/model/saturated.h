// SPDX-License-Identifier: MIT
#pragma once

#include <limits>

#include <QtGlobal>

// a + b for byte counts, held at the limit rather than overflowing: a
// corrupt count must not turn a total negative.
inline qint64 saturatedSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}
