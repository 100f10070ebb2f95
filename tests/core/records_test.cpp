// SPDX-License-Identifier: MIT
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/records/records.h"

namespace {

// Two values for one app that differ only in their sensor set share id() yet compare unequal, so
// id() cannot stand in for equality.
TEST(Records, LiveAppIdentityIsTheBundleIDButEqualityCoversEveryField)
{
    const LiveApp a{QStringLiteral("com.example.app"), QStringLiteral("App"), {Sensor::mic}, 100};
    const LiveApp b{QStringLiteral("com.example.app"), QStringLiteral("App"), {Sensor::mic, Sensor::camera}, 100};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

TEST(Records, HashingFollowsEquality)
{
    // The repeated mic use for "x" collapses, so the set ends with one mic use and one camera use.
    std::unordered_set<Use> uses{{Sensor::mic, QStringLiteral("x")}, {Sensor::mic, QStringLiteral("x")}};
    uses.insert({Sensor::camera, QStringLiteral("x")});
    EXPECT_EQ(uses.size(), 2u);

    EventRecord e{QStringLiteral("b"), QStringLiteral("n"),        Sensor::mic, 10,        std::nullopt,
                  MacContext::idle,    {FlagReason::lockedOrIdle}, 0,           QString(), false};
    EventRecord ended = e;
    ended.end = 20;
    // A record differing only in end is a separate element, while the second copy of e collapses,
    // giving 2.
    std::unordered_set<EventRecord> events{e, e, ended};
    EXPECT_EQ(events.size(), 2u);
    // flagged() follows whether reasons is empty.
    EXPECT_TRUE(e.flagged());
    ended.reasons.clear();
    EXPECT_FALSE(ended.flagged());

    const Ruling r{QStringLiteral("b"), QStringLiteral("n"), Sensor::network, Stance::slide};
    // Equal rulings hash alike, so the copy collapses to one element.
    std::unordered_set<Ruling> rulings{r, r};
    EXPECT_EQ(rulings.size(), 1u);
}

} // namespace
