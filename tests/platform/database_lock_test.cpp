// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/posix/database_lock.h"

namespace {

TEST(DatabaseLock, OneHolderAtATimeAndNothingStaleAfterItEnds)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("new/Kivimo/kivimo.sqlite"));
    std::unique_ptr<DatabaseLock> first = DatabaseLock::take(database);
    ASSERT_TRUE(first);
    EXPECT_FALSE(DatabaseLock::take(database));

    // Another process is refused while the first holds it ...
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(DatabaseLock::take(database) ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // ... and a holder that dies without a word leaves the lock free.
    first.reset();
    const pid_t holder = ::fork();
    if (holder == 0) {
        const auto lock = DatabaseLock::take(database);
        ::_exit(lock ? 0 : 1);
    }
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(DatabaseLock::take(database));
}

} // namespace
