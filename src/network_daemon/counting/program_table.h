// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

// The paths of the executables programs ran, by each executable's identity
// (inode and device) and by a version that names one (identity, path) pair.
// Each path is kept once, however many processes ran it and however many
// executables share it, so the table's memory depends on the executables
// it holds, never on how many processes ran. It holds at most a number of
// executables and of path characters (the least recently used go first)
// and forgets those unused for a while.
class ProgramTable
{
public:
    struct Identity
    {
        quint64 inode = 0;
        quint32 device = 0;

        friend bool operator==(const Identity &, const Identity &) = default;
        friend size_t qHash(const Identity &identity, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, identity.inode, identity.device);
        }
    };
    struct Entry
    {
        QString path;
        quint32 version = 0;
        double used = 0;
    };

    static constexpr qsizetype DefaultMaxPrograms = 4096;
    // Four megabytes of UTF-16: a thousand paths as long as the kernel allows.
    static constexpr qsizetype DefaultMaxPathCharacters = 2 * 1024 * 1024;
    static constexpr double DefaultMaxIdleSeconds = 24 * 3600;
    // Versions never given: no version, and one its owner reserves.
    static constexpr quint32 NoVersion = 0;
    static constexpr quint32 ReservedVersion = 0xffffffff;

    explicit ProgramTable(qsizetype maxPrograms = DefaultMaxPrograms,
                          qsizetype maxPathCharacters = DefaultMaxPathCharacters,
                          double maxIdleSeconds = DefaultMaxIdleSeconds);

    // Keeps path for identity as used at now; a path other than the one kept
    // makes a new version. Gives the entry.
    const Entry &note(const Identity &identity, const QString &path, double now);
    // The entry of identity, marked as used at now; nothing when unknown.
    const Entry *find(const Identity &identity, double now);
    std::optional<QString> pathOf(quint32 version) const;
    // Forgets the executables unused since maxIdleSeconds before now.
    void prune(double now);
    // The identities forgotten (for their age or to make room) since this
    // was last asked.
    QList<Identity> takeForgotten();

    qsizetype size() const { return m_entries.size(); }
    qsizetype pathCharacters() const { return m_pathCharacters; }
    // Distinct paths held.
    qsizetype pathCount() const { return m_paths.size(); }

private:
    void forget(QHash<Identity, Entry>::iterator entry);
    // Drops the least recently used down to three quarters of each bound,
    // keeping identity.
    void makeRoom(const Identity &keep);
    QString keepPath(const QString &path);
    void releasePath(const QString &path);

    const qsizetype m_maxPrograms;
    const qsizetype m_maxPathCharacters;
    const double m_maxIdleSeconds;
    QHash<Identity, Entry> m_entries;
    QHash<quint32, Identity> m_versions;
    // Each distinct path once, with the number of entries holding it.
    QHash<QString, qsizetype> m_paths;
    qsizetype m_pathCharacters = 0;
    quint32 m_nextVersion = NoVersion;
    QList<Identity> m_forgotten;
};
