// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>

#include "platform/user_groups.h"

// A group database the test fills: a group it does not name does not exist.
class FakeUserGroups final : public UserGroups
{
public:
    std::optional<bool> isMember(const QString &group) const override
    {
        ++asked;
        const auto found = membership.constFind(group);
        if (found == membership.cend())
            return std::nullopt;
        return *found;
    }

    QHash<QString, std::optional<bool>> membership;
    mutable int asked = 0;
};
