// SPDX-License-Identifier: MIT
#include "network/resolved_names.h"

void ResolvedNames::add(const QString &program, const QList<DnsAddressName> &answers, double now)
{
    // A flood of answers must not grow without end: start over, as the
    // newest names matter most.
    if (size() + 2 * answers.size() > MaxEntries) {
        // Each answer may add two entries, one for any program and one for its own. Expired
        // entries go first, and both tables are emptied only when that frees too little.
        prune(now);
        if (size() + 2 * answers.size() > MaxEntries) {
            m_anyProgram.clear();
            m_byProgram.clear();
        }
    }
    for (const DnsAddressName &answer : answers) {
        const Entry entry{answer.name, now + qMax(MinimumSeconds, double(answer.ttlSeconds))};
        // Insert replaces an earlier entry for the same address, so the latest answer wins; a
        // 5-second TTL at now=100 still expires at 160.
        m_anyProgram.insert(answer.address, entry);
        if (!program.isEmpty())
            m_byProgram.insert({program, answer.address}, entry);
    }
}

QString ResolvedNames::nameFor(const QString &program, const QString &address, double now) const
{
    if (!program.isEmpty()) {
        const auto own = m_byProgram.constFind({program, address});
        // An entry whose expiry equals now already counts as gone, as in prune.
        if (own != m_byProgram.constEnd() && own->expires > now)
            return own->name;
    }
    const auto any = m_anyProgram.constFind(address);
    if (any != m_anyProgram.constEnd() && any->expires > now)
        return any->name;
    return {};
}

void ResolvedNames::prune(double now)
{
    m_anyProgram.removeIf([now](const auto &entry) { return entry.value().expires <= now; });
    m_byProgram.removeIf([now](const auto &entry) { return entry.value().expires <= now; });
}
