// SPDX-License-Identifier: MIT
#pragma once

#include "platform/user_groups.h"

// The group database of the system (getgrnam, getgrouplist) for the user of
// the process's real user id, with the process's group as the base group.
class SystemUserGroups final : public UserGroups
{
public:
    std::optional<bool> isMember(const QString &group) const override;
};
