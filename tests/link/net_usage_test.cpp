// SPDX-License-Identifier: MIT
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "link/net_usage.h"

namespace {

// Paths holding quotes, a backslash, a newline, a control character and a non-BMP character must
// round-trip, as must the qint64 extremes and an hour of 1e300. An hour of 0 is written as
// -978307200, with the reference offset taken off.
TEST(NetUsageJson, RoundTripsEveryFieldAndWritesHoursFrom2001)
{
    const QList<NetUsage> usage{
        {QStringLiteral("/usr/bin/curl"), QStringLiteral("example.com"), 1700000000, 12, 34},
        {QStringLiteral("/opt/a \"quoted\"\\path\n\u00e9\x01/"), QString(), 0, std::numeric_limits<qint64>::max(), 0},
        {QStringLiteral("/\U0001F600"), QStringLiteral("h"), 0.25, std::numeric_limits<qint64>::min(), -1},
        {QStringLiteral("/p"), QStringLiteral("h"), 1e300, 0, 0},
    };
    const std::optional<QByteArray> json = encodeUsage(usage);
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->contains("\"hour\":-978307200")) << json->constData();
    EXPECT_TRUE(json->contains("\"bytesIn\":9223372036854775807")) << json->constData();
    EXPECT_EQ(decodeUsage(*json), usage);
}

// An empty list encodes to "[]", and "[]" decodes to an empty list rather than failing.
TEST(NetUsageJson, AnEmptyDrainIsAnEmptyArrayNotAFailure)
{
    EXPECT_EQ(encodeUsage({}), QByteArray("[]"));
    const std::optional<QList<NetUsage>> decoded = decodeUsage("[]");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEmpty());
}

TEST(NetUsageJson, ReadsFractionalHoursAndIgnoresExtraKeys)
{
    const std::optional<QList<NetUsage>> decoded =
        decodeUsage(R"([{"path":"/p","host":"h","hour":0.5,"bytesIn":1,"bytesOut":2.0,"extra":[1,{}]}])");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1);
    EXPECT_EQ(decoded->at(0),
              (NetUsage{QStringLiteral("/p"), QStringLiteral("h"), ReferenceDateOffsetSeconds + 0.5, 1, 2}));
}

// Each bad element follows a good one. A missing key, a wrong type, a null host, a fractional or
// out-of-range byte count (2^63, 1e30), a boolean, or an element that is an array or a string
// fails the whole decode.
TEST(NetUsageJson, RejectsTheWholeArrayForOneBadElement)
{
    const char *good = R"({"path":"/p","host":"h","hour":0,"bytesIn":1,"bytesOut":2})";
    const QList<QByteArray> bad{
        R"({"path":"/p","host":"h","hour":0,"bytesIn":1})",
        R"({"path":"/p","host":"h","bytesIn":1,"bytesOut":2})",
        R"({"path":1,"host":"h","hour":0,"bytesIn":1,"bytesOut":2})",
        R"({"path":"/p","host":null,"hour":0,"bytesIn":1,"bytesOut":2})",
        R"({"path":"/p","host":"h","hour":"0","bytesIn":1,"bytesOut":2})",
        R"({"path":"/p","host":"h","hour":0,"bytesIn":"1","bytesOut":2})",
        R"({"path":"/p","host":"h","hour":0,"bytesIn":1.5,"bytesOut":2})",
        R"({"path":"/p","host":"h","hour":0,"bytesIn":9223372036854775808,"bytesOut":2})",
        R"({"path":"/p","host":"h","hour":0,"bytesIn":1e30,"bytesOut":2})",
        R"({"path":"/p","host":"h","hour":0,"bytesIn":true,"bytesOut":2})",
        R"([])",
        R"("text")",
    };
    for (const QByteArray &element : bad) {
        const QByteArray json = "[" + QByteArray(good) + "," + element + "]";
        EXPECT_FALSE(decodeUsage(json)) << json.constData();
    }
    // Trailing text, an object at the top level, empty input, an unclosed or over-closed array,
    // and bytes that are not UTF-8 all fail.
    for (const QByteArray &json : {QByteArray("[] x"), QByteArray("{}"), QByteArray(""), QByteArray("[") + good,
                                   QByteArray("[") + good + "]]", QByteArray("\xff\xfe")})
        EXPECT_FALSE(decodeUsage(json)) << json.constData();
}

TEST(NetUsageJson, AnHourJsonCannotCarryFailsTheEncoding)
{
    // JSON has no NaN or infinity, so encoding such an hour gives nothing.
    for (const double hour : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(encodeUsage({NetUsage{QStringLiteral("/p"), QStringLiteral("h"), hour, 1, 1}}));
}

} // namespace
