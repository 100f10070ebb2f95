// SPDX-License-Identifier: MIT
#include "platform/desktop/system_user_groups.h"

#include <algorithm>
#include <array>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int GroupListCapacity = 256;
} // namespace

std::optional<bool> SystemUserGroups::isMember(const QString &group) const
{
    // A group name the system doesn't know gives nullopt, an unknown answer, not false.
    const struct group *found = ::getgrnam(group.toLocal8Bit().constData());
    if (!found)
        return std::nullopt;
    const gid_t wanted = found->gr_gid;
    const struct passwd *user = ::getpwuid(::getuid());
    if (!user)
        return std::nullopt;
    std::array<gid_t, GroupListCapacity> groups{};
    // count goes in as the capacity; getgrouplist returns -1 when the user is in more groups than
    // fit, and such a user gets nullopt rather than a partial answer.
    int count = GroupListCapacity;
    if (::getgrouplist(user->pw_name, ::getgid(), groups.data(), &count) == -1)
        return std::nullopt;
    // The min keeps the search inside the array even if count comes back larger than the capacity.
    const auto end = groups.begin() + std::min(count, GroupListCapacity);
    return std::find(groups.begin(), end, wanted) != end;
}
