// SPDX-License-Identifier: MIT
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "network_daemon/counting/usage_taker.h"

namespace {

// Uid 0 counts as an administrator with or without groups or an administrators gid. Any other uid
// counts only when an administrators gid is given and appears in its groups. So uid 1000 holding
// group 27 with no gid set is refused, and uid 1000 with no groups is refused even when the gid
// equals its uid.
TEST(UsageTaker, RootAndMembersOfTheAdministratorsGroupAreAdministrators)
{
    struct Case
    {
        quint32 uid;
        QList<gid_t> groups;
        std::optional<gid_t> administrators;
        bool administrator;
    };
    const QList<Case> cases{
        {0, {}, std::nullopt, true},
        {0, {0}, 27, true},
        {1000, {1000, 27}, 27, true},
        {1000, {1000}, 27, false},
        {1000, {1000, 27}, std::nullopt, false},
        {1000, {}, 1000, false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(isAdministrator(test.uid, test.groups, test.administrators), test.administrator) << test.uid;
}

// socketpair connects the test to itself, so the credentials read from pair[0] are the test's own
// effective uid and groups, and processTaker must yield the same taker for the same gid. A socket
// of -1 yields no taker.
TEST(UsageTaker, APeerIsTakenWithTheCredentialsItConnectedWith)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::optional<UsageTaker> taker = peerTaker(pair[0], gid_t(::getegid()));
    ASSERT_TRUE(taker);
    EXPECT_EQ(taker->uid, quint32(::geteuid()));
    // Its own group is among its groups: it is an administrator by them.
    EXPECT_TRUE(taker->administrator);
    EXPECT_EQ(processTaker(gid_t(::getegid())), *taker);
    ::close(pair[0]);
    ::close(pair[1]);

    EXPECT_FALSE(peerTaker(-1, std::nullopt));
}

} // namespace
