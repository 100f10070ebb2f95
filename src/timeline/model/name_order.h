// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QString>

#include "core/text/calendar.h"

// The order of names in lists: by the calendar's locale, without regard to
// letter case, with runs of digits compared by value ("App 2" before
// "App 10"). Names that differ only in case still get a fixed order, so
// only equal names compare equal. Not for sharing between threads.
class NameOrder final
{
public:
    explicit NameOrder(const Calendar &calendar);
    ~NameOrder();
    NameOrder(const NameOrder &) = delete;
    NameOrder &operator=(const NameOrder &) = delete;

    // Negative when a comes first, positive when b does, 0 when equal.
    int compare(const QString &a, const QString &b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
