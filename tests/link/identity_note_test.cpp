// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/identity_note.h"

namespace {

TEST(IdentityNote, IsReadBackFromTheProgramsBuiltWithIt)
{
    EXPECT_EQ(teamIdentifier(), QStringLiteral(KIVIMO_TEST_TEAM));
    EXPECT_EQ(readIdentityNote(QStringLiteral(KIVIMO_TEST_PEER)),
              (Identity{QStringLiteral("io.kivimo.TestPeer"), QStringLiteral(KIVIMO_TEST_TEAM)}));
}

TEST(IdentityNote, NothingFromFilesThatAreNotWholeElfPrograms)
{
    QFile program(QStringLiteral(KIVIMO_TEST_APP));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut"));
    for (const qsizetype length : {qsizetype(0), qsizetype(10), qsizetype(64), qsizetype(1000), bytes.size() / 2,
                                   bytes.size() - 1}) {
        QFile cut(path);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(length));
        cut.close();
        EXPECT_FALSE(readIdentityNote(path)) << length;
    }
    EXPECT_FALSE(readIdentityNote(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
