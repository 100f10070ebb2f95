// SPDX-License-Identifier: MIT
#pragma once

#include <list>
#include <memory>

#include <QHash>
#include <QList>
#include <QString>

#include "network_daemon/naming/dns_answer.h"

// Which name each address was last resolved from, for each user and program
// that asked, and machine-wide from the system's own resolver, as long as the
// answer's TTL allows; filled only from answers seen on the wire, never by
// asking. Each user's names have a bound of their own, and the least
// recently used go first, so no user's answers flush another's.
class ResolvedNames
{
public:
    // Programs reuse answers past short TTLs, and a flow is named up to one
    // scan after it opens: no name goes sooner than this, nor later than a day.
    static constexpr double MinimumSeconds = 60;
    static constexpr double MaximumSeconds = 86400;
    static constexpr qsizetype MaxEntries = 20000;
    static constexpr qsizetype MaxEntriesPerUser = 5000;
    static constexpr qsizetype MaxUsers = 256;

    // Answers a program of uid received for its own queries; machineWide for
    // those of the system's resolver, which name any program's flows.
    void add(quint32 uid, const QString &program, const QList<DnsAddressName> &answers, double now,
             bool machineWide = false);
    // The name the program of uid last resolved address from, else the
    // system resolver's; empty when none is known.
    QString nameFor(quint32 uid, const QString &program, const QString &address, double now);
    // Forgets the names whose time is up.
    void prune(double now);
    qsizetype size() const;

private:
    struct Entry
    {
        QString name;
        double expires = 0;
    };
    // Names by key up to a bound, the least recently used going first.
    template<typename Key>
    class Recent
    {
    public:
        explicit Recent(qsizetype bound)
            : m_bound(bound)
        {
        }
        void insert(const Key &key, const Entry &entry)
        {
            remove(key);
            if (m_entries.size() >= m_bound) {
                m_entries.remove(m_order.back());
                m_order.pop_back();
            }
            m_order.push_front(key);
            m_entries.insert(key, {entry, m_order.begin()});
        }
        const Entry *find(const Key &key, double now)
        {
            const auto found = m_entries.find(key);
            if (found == m_entries.end() || found->first.expires <= now)
                return nullptr;
            m_order.splice(m_order.begin(), m_order, found->second);
            return &found->first;
        }
        void remove(const Key &key)
        {
            const auto found = m_entries.constFind(key);
            if (found == m_entries.constEnd())
                return;
            m_order.erase(found->second);
            m_entries.erase(found);
        }
        void prune(double now)
        {
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                if (it->first.expires > now) {
                    ++it;
                    continue;
                }
                m_order.erase(it->second);
                it = m_entries.erase(it);
            }
        }
        qsizetype size() const { return m_entries.size(); }

    private:
        qsizetype m_bound;
        std::list<Key> m_order;
        QHash<Key, std::pair<Entry, typename std::list<Key>::iterator>> m_entries;
    };
    using ProgramAddress = std::pair<QString, QString>;
    struct User
    {
        Recent<ProgramAddress> names{MaxEntriesPerUser};
        double lastUsed = 0;
    };

    Recent<QString> m_machine{MaxEntries};
    QHash<quint32, std::shared_ptr<User>> m_users;
};
