// SPDX-License-Identifier: MIT
#pragma once

// Whether the app starts with the user's desktop session.
enum class LoginItemStatus {
    notRegistered,
    enabled,
};

// The app's own login item: the desktop starts the installed app at the next
// login while it is enabled. Quick, synchronous file work; a failure is
// logged by the implementation and leaves the status as it was.
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    virtual LoginItemStatus status() const = 0;
    // False when the item could not be written.
    virtual bool registerItem() = 0;
    // False when the item could not be removed; true when there was none.
    virtual bool unregisterItem() = 0;
};
