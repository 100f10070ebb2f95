// SPDX-License-Identifier: MIT
#include "core/records/records.h"

namespace {
size_t hashDate(const std::optional<Date> &date, size_t seed)
{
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
    for (FlagReason r : e.reasons)
        h = qHashMulti(h, static_cast<int>(r));
    return h;
}

size_t qHash(const Ruling &r, size_t seed)
{
    return qHashMulti(seed, r.bundleID, r.name, static_cast<int>(r.sensor), static_cast<int>(r.stance));
}

std::optional<Use> Use::fromAttribution(QStringView entry)
{
    // Split at ":" into at most two pieces, leaving out empty pieces: leading
    // colons are skipped, and every ":" after the first split stays in the
    // identifier (":mic:x" is "mic" and "x", "mic::x" is "mic" and ":x").
    qsizetype start = 0;
    while (start < entry.size() && entry[start] == u':')
        ++start;
    const qsizetype colon = entry.indexOf(u':', start);
    if (start == entry.size() || colon < 0)
        return std::nullopt;
    const QStringView kind = entry.sliced(start, colon - start);
    const QStringView id = entry.sliced(colon + 1);
    if (id.isEmpty())
        return std::nullopt;
    if (kind == u"mic")
        return Use{Sensor::mic, id.toString()};
    if (kind == u"cam")
        return Use{Sensor::camera, id.toString()};
    return std::nullopt;
}
