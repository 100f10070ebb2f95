// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "network/dns_answer.h"

// Which name each address was last resolved from, for every program and for
// any program, as long as the answer's TTL allows; filled only from answers
// seen on the wire, never by asking.
class ResolvedNames
{
public:
    // Programs reuse answers past short TTLs, and a flow is named up to one
    // scan after it opens: no name goes sooner than this.
    static constexpr double MinimumSeconds = 60;
    static constexpr qsizetype MaxEntries = 20000;

    void add(const QString &program, const QList<DnsAddressName> &answers, double now);
    // The name program last resolved address from, else the name any
    // program last did; empty when none is known.
    QString nameFor(const QString &program, const QString &address, double now) const;
    // Forgets the names whose time is up.
    void prune(double now);
    qsizetype size() const { return m_anyProgram.size() + m_byProgram.size(); }

private:
    struct Entry
    {
        QString name;
        double expires = 0;
    };
    using ProgramAddress = std::pair<QString, QString>;

    QHash<QString, Entry> m_anyProgram;
    QHash<ProgramAddress, Entry> m_byProgram;
};
