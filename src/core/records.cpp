// SPDX-License-Identifier: MIT
#include "core/records.h"

namespace {
size_t hashDate(const std::optional<Date> &date, size_t seed)
{
    // The presence flag keeps a missing end apart from every actual end date, including 0.
    return date ? qHashMulti(seed, true, *date) : qHashMulti(seed, false);
}
} // namespace

size_t qHash(const Use &use, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(use.sensor), use.bundleID);
}

size_t qHash(const EventRecord &e, size_t seed)
{
    size_t h = qHashMulti(seed, e.bundleID, e.name, static_cast<int>(e.sensor), e.start);
    h = hashDate(e.end, h);
    h = qHashMulti(h, static_cast<int>(e.context), e.bytes, e.host, e.reviewed);
    // Reasons are hashed in list order, like the order-sensitive list comparison in operator==, so
    // equal records give equal hashes.
    for (FlagReason r : e.reasons)
        h = qHashMulti(h, static_cast<int>(r));
    return h;
}

size_t qHash(const Ruling &r, size_t seed)
{
    return qHashMulti(seed, r.bundleID, r.name, static_cast<int>(r.sensor), static_cast<int>(r.stance));
}
