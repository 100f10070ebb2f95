// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/records/enums.h"

namespace {

// rawString and parseRaw are inverse over AllSensors. Parsing is exact: case-sensitive, untrimmed,
// and two-word reasons in snake_case only. Each enum reads only its own words, so "active" is a
// MacContext but not a MacState, and "asleep" the reverse.
TEST(Enums, RawStringsRoundTripAndParseExactly)
{
    for (Sensor s : AllSensors)
        EXPECT_EQ(parseRaw<Sensor>(rawString(s)), s);
    EXPECT_EQ(rawString(Sensor::camera), u"camera");
    EXPECT_EQ(rawString(MacState::asleep), u"asleep");
    EXPECT_EQ(rawString(MacContext::active), u"active");
    EXPECT_EQ(rawString(FlagReason::lockedOrIdle), u"locked_or_idle");
    EXPECT_EQ(rawString(FlagReason::firstTime), u"first_time");
    EXPECT_EQ(rawString(FlagReason::oddHour), u"odd_hour");
    EXPECT_EQ(rawString(FlagReason::bigUpload), u"big_upload");
    EXPECT_EQ(rawString(Stance::slide), u"slide");

    struct Case
    {
        const char16_t *text;
        bool parses;
    };
    const Case sensorCases[] = {
        {u"mic", true},   {u"camera", true}, {u"network", true}, {u"Mic", false}, {u"MIC", false},
        {u" mic", false}, {u"mic ", false},  {u"", false},       {u"cam", false},
    };
    for (const Case &c : sensorCases)
        EXPECT_EQ(parseRaw<Sensor>(c.text).has_value(), c.parses) << QString::fromUtf16(c.text).toStdString();

    EXPECT_EQ(parseRaw<MacState>(u"locked"), MacState::locked);
    EXPECT_FALSE(parseRaw<MacState>(u"active"));
    EXPECT_EQ(parseRaw<MacContext>(u"idle"), MacContext::idle);
    EXPECT_FALSE(parseRaw<MacContext>(u"asleep"));
    EXPECT_EQ(parseRaw<FlagReason>(u"big_upload"), FlagReason::bigUpload);
    EXPECT_FALSE(parseRaw<FlagReason>(u"bigUpload"));
    EXPECT_EQ(parseRaw<Stance>(u"watch"), Stance::watch);
    EXPECT_FALSE(parseRaw<Stance>(u"Watch"));
}

// joinReasons puts commas between reasons, without spaces, in the order given, and an empty list
// joins to an empty string. splitReasons reverses it, and an empty string gives an empty list.
TEST(Enums, ReasonListsKeepTheirOrder)
{
    EXPECT_EQ(joinReasons({FlagReason::firstTime, FlagReason::lockedOrIdle}), u"first_time,locked_or_idle");
    EXPECT_TRUE(joinReasons({}).isEmpty());
    EXPECT_EQ(splitReasons(u"first_time,locked_or_idle"),
              (QList<FlagReason>{FlagReason::firstTime, FlagReason::lockedOrIdle}));
    // Empty pieces and unknown words are dropped, the rest keeps its order.
    EXPECT_EQ(splitReasons(u"first_time,,nonsense,odd_hour"),
              (QList<FlagReason>{FlagReason::firstTime, FlagReason::oddHour}));
    EXPECT_TRUE(splitReasons(u"").isEmpty());
}

} // namespace
