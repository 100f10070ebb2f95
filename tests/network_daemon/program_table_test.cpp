// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QSet>

#include "network_daemon/counting/program_table.h"

namespace {

using Identity = ProgramTable::Identity;

// A path of about 3.6 thousand characters, too long for the kernel to spell,
// made afresh each time as a read from /proc would be.
QString longPath(int variant = 0)
{
    QString path;
    for (int component = 0; component < 30; ++component)
        path += u'/' + QString(119, QChar(u'a' + (component + variant) % 26));
    return path + QStringLiteral("/program");
}

} // namespace

// Twenty thousand processes of one program at a long path: one entry, one
// copy of its path; executables sharing a path share its copy.
TEST(ProgramTable, KeepsOneCopyOfAPathHoweverManyProcessesRanIt)
{
    ProgramTable table;
    const Identity program{1234, 42};
    const QString path = longPath();
    const quint32 version = table.note(program, path, 1).version;
    for (int process = 0; process < 20'000; ++process)
        ASSERT_EQ(table.note(program, QString(path.constData(), path.size()), 2 + process).version, version);
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.pathCount(), 1);
    EXPECT_EQ(table.pathCharacters(), longPath().size());

    // The same path for another file (an update replaced it): a version of
    // its own, the same copy of the path.
    const Identity updated{5678, 42};
    const ProgramTable::Entry &second = table.note(updated, longPath(), 30'000);
    EXPECT_NE(second.version, version);
    EXPECT_EQ(second.path.constData(), table.find(program, 30'000)->path.constData());
    EXPECT_EQ(table.pathCount(), 1);
    EXPECT_EQ(table.pathCharacters(), longPath().size());
    EXPECT_EQ(table.pathOf(version), longPath());
    EXPECT_EQ(table.pathOf(second.version), longPath());
    EXPECT_TRUE(table.takeForgotten().isEmpty());
}

// A file given another path (renamed): flows made before keep the path they
// had through their version only as long as the entry stands; the new
// version names the new path.
TEST(ProgramTable, AnotherPathForTheSameFileIsANewVersion)
{
    ProgramTable table;
    const Identity program{7, 1};
    const quint32 before = table.note(program, QStringLiteral("/usr/bin/old"), 1).version;
    const quint32 after = table.note(program, QStringLiteral("/usr/bin/new"), 2).version;
    EXPECT_NE(before, after);
    EXPECT_EQ(table.pathOf(before), std::nullopt);
    EXPECT_EQ(table.pathOf(after), QStringLiteral("/usr/bin/new"));
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.pathCount(), 1);
    EXPECT_NE(after, ProgramTable::NoVersion);
    EXPECT_NE(after, ProgramTable::ReservedVersion);
}

// A flood of distinct executables (many copies of a program, or many long
// paths) cannot grow the table past its bounds: the least recently used go,
// the ones in use stay, and what went is said once.
TEST(ProgramTable, HoldsItsBoundsOfCountAndPathCharactersAgainstAFlood)
{
    const struct
    {
        const char *name;
        qsizetype maxPrograms;
        qsizetype maxCharacters;
        bool longPaths;
    } cases[] = {
        {"by count", 100, ProgramTable::DefaultMaxPathCharacters, false},
        {"by characters", ProgramTable::DefaultMaxPrograms, 50 * longPath().size(), true},
    };
    for (const auto &bounds : cases) {
        SCOPED_TRACE(bounds.name);
        ProgramTable table(bounds.maxPrograms, bounds.maxCharacters);
        const Identity busy{1, 1};
        const quint32 busyVersion = table.note(busy, QStringLiteral("/usr/bin/busy"), 0).version;
        QSet<quint64> forgotten;
        double now = 1;
        for (quint64 inode = 100; inode < 10'100; ++inode, ++now) {
            const QString path = bounds.longPaths ? longPath(int(inode)) + QString::number(inode)
                                                  : QStringLiteral("/tmp/copy%1").arg(inode);
            table.note(Identity{inode, 1}, path, now);
            ASSERT_LE(table.size(), bounds.maxPrograms);
            ASSERT_LE(table.pathCharacters(), bounds.maxCharacters);
            // The busy program keeps being used.
            ASSERT_NE(table.find(busy, now), nullptr) << inode;
            for (const Identity &gone : table.takeForgotten()) {
                ASSERT_FALSE(forgotten.contains(gone.inode));
                forgotten.insert(gone.inode);
            }
        }
        EXPECT_EQ(table.pathOf(busyVersion), QStringLiteral("/usr/bin/busy"));
        // The newest stays; every executable that went was said to have gone.
        EXPECT_NE(table.find(Identity{10'099, 1}, now), nullptr);
        EXPECT_EQ(forgotten.size() + table.size(), 10'000 + 1);
        EXPECT_EQ(table.pathCount(), table.size());
    }
}

TEST(ProgramTable, ForgetsWhatWasUnusedForItsMaximumIdleTime)
{
    ProgramTable table(ProgramTable::DefaultMaxPrograms, ProgramTable::DefaultMaxPathCharacters, 100);
    const quint32 idle = table.note(Identity{1, 1}, longPath(), 0).version;
    const quint32 used = table.note(Identity{2, 1}, QStringLiteral("/usr/bin/used"), 0).version;
    table.find(Identity{2, 1}, 90);
    table.prune(150);
    EXPECT_EQ(table.pathOf(idle), std::nullopt);
    EXPECT_EQ(table.pathOf(used), QStringLiteral("/usr/bin/used"));
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.pathCharacters(), QStringLiteral("/usr/bin/used").size());
    const QList<Identity> forgotten = table.takeForgotten();
    ASSERT_EQ(forgotten.size(), 1);
    EXPECT_EQ(forgotten.front(), (Identity{1, 1}));
    table.prune(1000);
    EXPECT_EQ(table.size(), 0);
    EXPECT_EQ(table.pathCount(), 0);
    EXPECT_EQ(table.pathCharacters(), 0);
}
