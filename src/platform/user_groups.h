// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

// The groups the user of the running process belongs to.
class UserGroups
{
public:
    virtual ~UserGroups() = default;
    // Whether the user is a member of the named group; none when the system
    // has no such group or cannot list the user's groups.
    virtual std::optional<bool> isMember(const QString &group) const = 0;
};
