// SPDX-License-Identifier: MIT
#include <optional>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/service_name.h"

namespace {

// Wraps the given top-level content in a plist root element with no XML declaration or doctype,
// which the first case below shows is enough for a name to be read.
QByteArray plist(const QByteArray &top)
{
    return "<plist version=\"1.0\">" + top + "</plist>";
}

// Places the given value under a NetworkExtension key in a top-level dictionary, the only spot
// where the name is looked for.
QByteArray withExtension(const QByteArray &extension)
{
    return plist("<dict><key>NetworkExtension</key>" + extension + "</dict>");
}

// Places the value under NEMachServiceName inside the extension dictionary, so
// named("<string>x</string>") builds the full valid path to a name "x".
QByteArray named(const QByteArray &value)
{
    return withExtension("<dict><key>NEMachServiceName</key>" + value + "</dict>");
}

// Builds levels empty arrays, one inside the next: nested(3) gives three openings followed by
// three closings, so depth grows without adding any key.
QByteArray nested(int levels)
{
    return QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels);
}

TEST(ServiceName, ReadsTheOneKeyOfTheInstalledFile)
{
    // The build supplies the path of the installed Info.plist; this pins the name read from the
    // real file rather than from a crafted one.
    EXPECT_EQ(machServiceName(QStringLiteral(KIVIMO_NETWORK_INFO_PLIST)), QStringLiteral("io.kivimo.Kivimo.network"));
}

// Every case runs through both parseMachServiceName on the bytes and machServiceName on a file
// holding the same bytes, so the two entry points must agree on every input.
TEST(ServiceName, OnlyATextUnderTheExtensionIsTheName)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // std::nullopt means no name was found, while an empty QString is a name that is present
        // but empty, as the "an empty text" case shows.
        std::optional<QString> expected;
    };
    const QString Name = QStringLiteral("io.kivimo.Kivimo.network");
    const QByteArray good = named("<string>io.kivimo.Kivimo.network</string>");
    // Only a string directly under NEMachServiceName, inside the top-level dictionary's
    // NetworkExtension dictionary, counts; a repeated key takes its last value even when that
    // value is not a usable name; and a byte-order mark, another encoding, declared entities,
    // processing instructions, attributes, unknown elements, stray text, excess depth anywhere or
    // excess size reject the whole document, not just the key.
    const QList<Case> cases{
        {"the smallest list", good, Name},
        {"declaration, doctype and comments",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<!-- installed -->\n"
             + good + "\n",
         Name},
        {"other keys around it",
         plist("<dict><key>A</key><array><dict><key>NetworkExtension</key><string>no</string></dict></array>"
               "<key>NetworkExtension</key><dict><key>B</key><true/><key>NEMachServiceName</key>"
               "<string>x</string><key>C</key><integer>1</integer></dict><key>D</key><data>AA==</data></dict>"),
         QStringLiteral("x")},
        {"entities and character references", named("<string>a&amp;b&#x2e;c</string>"), QStringLiteral("a&b.c")},
        {"an empty text", named("<string></string>"), QString()},
        {"a later name replaces an earlier one",
         withExtension("<dict><key>NEMachServiceName</key><string>first</string>"
                       "<key>NEMachServiceName</key><string>second</string></dict>"),
         QStringLiteral("second")},
        {"a later extension without a name replaces one with",
         plist("<dict><key>NetworkExtension</key><dict><key>NEMachServiceName</key><string>x</string></dict>"
               "<key>NetworkExtension</key><dict/></dict>"),
         std::nullopt},
        {"a later name that is no text",
         withExtension("<dict><key>NEMachServiceName</key><string>x</string>"
                       "<key>NEMachServiceName</key><integer>1</integer></dict>"),
         std::nullopt},
        {"no name", withExtension("<dict><key>Other</key><string>x</string></dict>"), std::nullopt},
        {"the name not a text", named("<integer>1</integer>"), std::nullopt},
        {"the name in an array", named("<array><string>x</string></array>"), std::nullopt},
        {"the extension not a dictionary", withExtension("<string>io.kivimo.Kivimo.network</string>"), std::nullopt},
        {"the name at the top", plist("<dict><key>NEMachServiceName</key><string>x</string></dict>"), std::nullopt},
        {"a top-level array", plist("<array>" + withExtension("<dict/>") + "</array>"), std::nullopt},
        {"empty", {}, std::nullopt},
        {"not XML", "NEMachServiceName=x", std::nullopt},
        {"cut short", good.first(good.size() - 8), std::nullopt},
        {"the binary form", QByteArray("bplist00") + QByteArray(40, '\0'), std::nullopt},
        {"an entity of its own", "<!DOCTYPE plist [<!ENTITY n \"x\">]>" + named("<string>&n;</string>"), std::nullopt},
        {"a processing instruction", "<?php x ?>" + good, std::nullopt},
        {"an attribute", named("<string id=\"1\">x</string>"), std::nullopt},
        {"an element of another vocabulary", named("<ustring>x</ustring>"), std::nullopt},
        {"a byte-order mark", "\xEF\xBB\xBF" + good, std::nullopt},
        {"a NUL byte", named(QByteArray("<string>x\0y</string>", 20)), std::nullopt},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + good, std::nullopt},
        {"not UTF-8", named("<string>\xE9</string>"), std::nullopt},
        {"a key without a value", withExtension("<dict><key>NEMachServiceName</key></dict>"), std::nullopt},
        {"an empty key", plist("<dict><key/><string>x</string></dict>"), std::nullopt},
        {"two top-level values", plist("<dict/><dict/>"), std::nullopt},
        {"text between values", withExtension("<dict>x<key>NEMachServiceName</key><string>x</string></dict>"),
         std::nullopt},
        {"nested deeper than the limit elsewhere",
         plist("<dict><key>Deep</key>" + nested(40)
               + "<key>NetworkExtension</key><dict><key>NEMachServiceName</key>"
                 "<string>x</string></dict></dict>"),
         std::nullopt},
        {"bigger than the limit", good + "<!--" + QByteArray(1024 * 1024, ' ') + "-->", std::nullopt},
    };
    // One directory serves every case; the file is rewritten with Truncate each time, so a shorter
    // case never inherits the tail of a longer one.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // All cases share one test, so the trace names the failing case in its message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseMachServiceName(c.bytes), c.expected);
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(machServiceName(path), c.expected);
    }
    // A path with no file behind it yields no name rather than an error.
    EXPECT_EQ(machServiceName(dir.filePath(QStringLiteral("missing.plist"))), std::nullopt);
}

} // namespace
