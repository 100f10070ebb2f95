// SPDX-License-Identifier: MIT
#include "network_daemon/naming/resolved_names.h"

// An empty program stores machine-wide names only, and with machineWide false it stores nothing.
// Otherwise the user's record is found or made, and its lastUsed is stamped even when answers is
// empty. Each expiry is now plus the TTL clamped to 60–86400 seconds: at now = 100, a TTL of 5
// expires at 160, and a TTL of 200000 expires at 86500.
void ResolvedNames::add(quint32 uid, const QString &program, const QList<DnsAddressName> &answers, double now,
                        bool machineWide)
{
    std::shared_ptr<User> user;
    if (!program.isEmpty()) {
        user = m_users.value(uid);
        if (!user) {
            // With MaxUsers records already held, a linear scan finds the smallest lastUsed, and
            // that user goes whole, with every name it holds.
            if (m_users.size() >= MaxUsers) {
                // The user whose names were least recently added or used.
                auto oldest = m_users.begin();
                for (auto it = m_users.begin(); it != m_users.end(); ++it) {
                    if (it.value()->lastUsed < oldest.value()->lastUsed)
                        oldest = it;
                }
                m_users.erase(oldest);
            }
            user = std::make_shared<User>();
            m_users.insert(uid, user);
        }
        user->lastUsed = now;
    }
    for (const DnsAddressName &answer : answers) {
        const double expires = now + qBound(MinimumSeconds, double(answer.ttlSeconds), MaximumSeconds);
        // Both flags can hold at once, so one answer may be stored in both tables.
        if (machineWide)
            m_machine.insert(answer.address, Entry{answer.name, expires});
        if (user)
            user->names.insert({program, answer.address}, Entry{answer.name, expires});
    }
}

QString ResolvedNames::nameFor(quint32 uid, const QString &program, const QString &address, double now)
{
    if (!program.isEmpty()) {
        if (const std::shared_ptr<User> user = m_users.value(uid)) {
            // A hit moves the entry to the front of the user's order and refreshes lastUsed. An
            // expired or absent own entry falls through to the machine-wide table.
            if (const Entry *own = user->names.find({program, address}, now)) {
                user->lastUsed = now;
                return own->name;
            }
        }
    }
    if (const Entry *system = m_machine.find(address, now))
        return system->name;
    return {};
}

void ResolvedNames::prune(double now)
{
    m_machine.prune(now);
    for (auto it = m_users.begin(); it != m_users.end();) {
        it.value()->names.prune(now);
        // A user whose names have all expired is erased, so it no longer counts towards MaxUsers.
        it = it.value()->names.size() == 0 ? m_users.erase(it) : std::next(it);
    }
}

qsizetype ResolvedNames::size() const
{
    qsizetype total = m_machine.size();
    // An address held machine-wide and by users counts once per table.
    for (const std::shared_ptr<User> &user : m_users)
        total += user->names.size();
    return total;
}
