// SPDX-License-Identifier: MIT
#include "network_daemon/counting/program_table.h"

#include <algorithm>
#include <utility>
#include <vector>

// A bound below one becomes one, so the entry just noted always fits; the other bounds are taken
// as given.
ProgramTable::ProgramTable(qsizetype maxPrograms, qsizetype maxPathCharacters, double maxIdleSeconds)
    : m_maxPrograms(qMax<qsizetype>(1, maxPrograms))
    , m_maxPathCharacters(maxPathCharacters)
    , m_maxIdleSeconds(maxIdleSeconds)
{
}

const ProgramTable::Entry &ProgramTable::note(const Identity &identity, const QString &path, double now)
{
    auto known = m_entries.find(identity);
    // Same identity and same path: only the use time moves, and the version and kept path stay.
    if (known != m_entries.end() && known->path == path) {
        known->used = now;
        return *known;
    }
    if (known != m_entries.end()) {
        // Another path for the same file (renamed, or a reused inode): a
        // version of its own, so flows keep the path they were made with.
        forget(known);
        // The identity is held again under a new version, so it must not be reported among the
        // forgotten; forget has just appended it.
        m_forgotten.removeOne(identity);
    }
    // Versions wrap at 32 bits; the loop skips the two never given and any still held, so each
    // held version names one (identity, path). E.g. after 0xfffffffe come ReservedVersion and 0,
    // both skipped, then 1 if free.
    do {
        ++m_nextVersion;
    } while (m_nextVersion == NoVersion || m_nextVersion == ReservedVersion || m_versions.contains(m_nextVersion));
    const auto entry = m_entries.insert(identity, Entry{keepPath(path), m_nextVersion, now});
    m_versions.insert(m_nextVersion, identity);
    // The new entry is counted before room is made and is spared by makeRoom; it is looked up
    // again because the reference from insert may not survive the erasures.
    if (m_entries.size() > m_maxPrograms || m_pathCharacters > m_maxPathCharacters) {
        makeRoom(identity);
        return *m_entries.find(identity);
    }
    return *entry;
}

const ProgramTable::Entry *ProgramTable::find(const Identity &identity, double now)
{
    const auto known = m_entries.find(identity);
    if (known == m_entries.end())
        return nullptr;
    // qMax keeps the use time from going back when called with an older now.
    known->used = qMax(known->used, now);
    return &*known;
}

std::optional<QString> ProgramTable::pathOf(quint32 version) const
{
    const auto identity = m_versions.constFind(version);
    if (identity == m_versions.constEnd())
        return std::nullopt;
    // Every version in m_versions has its entry, since forget removes both together, so value()
    // finds the path.
    return m_entries.value(*identity).path;
}

void ProgramTable::prune(double now)
{
    // Identities are gathered first, because forget erases from m_entries and would break this
    // iteration.
    QList<Identity> idle;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (now - it->used > m_maxIdleSeconds)
            idle.append(it.key());
    }
    for (const Identity &identity : std::as_const(idle))
        forget(m_entries.find(identity));
}

QList<ProgramTable::Identity> ProgramTable::takeForgotten()
{
    return std::exchange(m_forgotten, {});
}

// The iterator is used last, because erase invalidates it.
void ProgramTable::forget(QHash<Identity, Entry>::iterator entry)
{
    m_versions.remove(entry->version);
    releasePath(entry->path);
    m_forgotten.append(entry.key());
    m_entries.erase(entry);
}

void ProgramTable::makeRoom(const Identity &keep)
{
    // Oldest use first after sorting; the entry being noted is left out, so it survives.
    std::vector<std::pair<double, Identity>> byUse;
    byUse.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!(it.key() == keep))
            byUse.emplace_back(it->used, it.key());
    }
    std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Down to three quarters, so that a stream of new executables sorts the
    // table once per quarter of it, not once each.
    const qsizetype programs = m_maxPrograms - m_maxPrograms / 4;
    const qsizetype characters = m_maxPathCharacters - m_maxPathCharacters / 4;
    for (const auto &[used, identity] : byUse) {
        // Both bounds must hold to stop; e.g. with 4096 programs and 2097152 characters it stops
        // at 3072 entries and 1572864 characters.
        if (m_entries.size() <= programs && m_pathCharacters <= characters)
            break;
        forget(m_entries.find(identity));
    }
}

QString ProgramTable::keepPath(const QString &path)
{
    // Gives the stored key, which shares its data, so each entry holding this path uses the same
    // string.
    auto kept = m_paths.find(path);
    if (kept == m_paths.end()) {
        kept = m_paths.insert(path, 0);
        // Characters are counted once per distinct path, when it is first kept.
        m_pathCharacters += path.size();
    }
    ++*kept;
    return kept.key();
}

void ProgramTable::releasePath(const QString &path)
{
    const auto kept = m_paths.find(path);
    if (kept == m_paths.end())
        return;
    // When the last holder lets go, the path's characters leave the total.
    if (--*kept <= 0) {
        m_pathCharacters -= path.size();
        m_paths.erase(kept);
    }
}
