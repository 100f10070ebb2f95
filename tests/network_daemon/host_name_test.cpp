// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QList>

#include "network_daemon/counting/host_name.h"

namespace {

// registrableDomain lower-cases and drops a trailing dot, so "Mail.Example.COM." gives
// "example.com". Under a two-letter top label, "co" or "com" joins the suffix, so
// "a.b.example.co.uk" keeps three labels, but "info" does not, so "a.example.info.uk" ends at
// "info.uk". Names with nothing to cut come back as given: "co.uk", "localhost", "a..b", addresses
// and the empty string. The one change is that dots around an address go.
TEST(HostName, RegistrableDomainKeepsTheOwnersPart)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("api.example.com"), QStringLiteral("example.com")},
        {QStringLiteral("Mail.Example.COM."), QStringLiteral("example.com")},
        {QStringLiteral("a.b.example.co.uk"), QStringLiteral("example.co.uk")},
        {QStringLiteral("example.co.uk"), QStringLiteral("example.co.uk")},
        {QStringLiteral("co.uk"), QStringLiteral("co.uk")},
        {QStringLiteral("x.y.example.de"), QStringLiteral("example.de")},
        {QStringLiteral("cdn.example.com.au"), QStringLiteral("example.com.au")},
        {QStringLiteral("a..b.example.net"), QStringLiteral("example.net")},
        {QStringLiteral("a..b"), QStringLiteral("a..b")},
        {QStringLiteral("localhost"), QStringLiteral("localhost")},
        {QStringLiteral("192.0.2.10"), QStringLiteral("192.0.2.10")},
        {QStringLiteral("..192.0.2.10.."), QStringLiteral("192.0.2.10")},
        {QStringLiteral("2001:db8::1"), QStringLiteral("2001:db8::1")},
        {QString(), QString()},
        // Arabic-Indic digits are numbers too; "ÿ" + combining mark is one
        // perceived character, so "xÿ̈" is a two-letter suffix and "ÿ̈" is not.
        {QStringLiteral("\u0661\u0662.\u0663.\u0664"), QStringLiteral("\u0661\u0662.\u0663.\u0664")},
        {QStringLiteral("a.example.co.x\u00ff\u0308"), QStringLiteral("example.co.x\u00ff\u0308")},
        {QStringLiteral("a.example.co.\u00ff\u0308"), QStringLiteral("co.\u00ff\u0308")},
        {QStringLiteral("a.example.CO.UK"), QStringLiteral("example.co.uk")},
        {QStringLiteral("a.example.info.uk"), QStringLiteral("info.uk")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(registrableDomain(input), expected) << qPrintable(input);
}

// hostName takes the flow's name over its address and cuts the name to its registrable domain.
// With no name it returns the remote address as printed. An empty flow gives an empty string.
TEST(HostName, PrefersTheNameAndLeavesAddressesAsPrinted)
{
    EXPECT_EQ(hostName(FilterFlow{{}, {}, QStringLiteral("www.Example.org"), QStringLiteral("192.0.2.1")}),
              QStringLiteral("example.org"));
    EXPECT_EQ(hostName(FilterFlow{{}, {}, {}, QStringLiteral("2001:db8::1")}), QStringLiteral("2001:db8::1"));
    EXPECT_EQ(hostName(FilterFlow{{}, {}, {}, QStringLiteral("192.0.2.1")}), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(hostName(FilterFlow{}), QString());
}

} // namespace
