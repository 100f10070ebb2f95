// SPDX-License-Identifier: MIT
#include <algorithm>
#include <vector>

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/desktop/system_user_groups.h"

namespace {

TEST(SystemUserGroups, MembershipOfTheProcessUser)
{
    const SystemUserGroups groups;
    // A system without the group cannot say.
    EXPECT_EQ(groups.isMember(QStringLiteral("kivimo-no-such-group-0123456789")), std::nullopt);
    // Every user is in the group of its own primary group id.
    if (const struct group *own = ::getgrgid(::getgid())) {
        EXPECT_EQ(groups.isMember(QString::fromLocal8Bit(own->gr_name)), true);
    }
    // A group the process is not in, when the system has one.
    std::vector<gid_t> mine(static_cast<size_t>(::getgroups(0, nullptr)) + 1);
    mine.resize(static_cast<size_t>(::getgroups(static_cast<int>(mine.size()), mine.data())));
    mine.push_back(::getgid());
    ::setgrent();
    QByteArray other;
    while (const struct group *g = ::getgrent()) {
        if (std::find(mine.begin(), mine.end(), g->gr_gid) == mine.end()) {
            other = g->gr_name;
            break;
        }
    }
    ::endgrent();
    if (!other.isEmpty()) {
        EXPECT_EQ(groups.isMember(QString::fromLocal8Bit(other)), false) << other.constData();
    }
}

} // namespace
