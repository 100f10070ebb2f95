// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QThread>

#include "core/identity/info_plist.h"
#include "core/identity/plist_guard.h"
#include "link/service_name.h"

namespace {

// The usual header, and the XML the parsers could read differently: character
// references, CDATA, comments, white space around values.
const QByteArray ValidXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- before the value -->
<dict>
  <key>CFBundleIdentifier</key>  <string>com.example.Recorder</string>
  <key>CFBundleDisplayName</key><string>R&#233;corder &amp; <![CDATA[<Co>]]><!-- inside --></string>
  <key>Flags</key><array> <true/> <false/> <integer>-3</integer> <real>0.5</real> </array>
  <key>Stamp</key><dict><key>At</key><date>2024-01-02T03:04:05Z</date><key>Blob</key><data>AAEC</data></dict>
</dict>
</plist>
)";

// A dictionary whose key "A" holds levels nested arrays, each opened with open.
QByteArray nested(int levels, const QByteArray &open = "<array>", bool closed = true)
{
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key>";
    // The reserved room covers each opening tag, a matching eight-byte "</array>" and the tail, so
    // 200,000-level inputs are built without repeated reallocation.
    xml.reserve(xml.size() + levels * (open.size() + 8) + 64);
    for (int i = 0; i < levels; ++i)
        xml += open;
    // With closed false, neither the arrays nor the dict and plist elements are closed, which
    // leaves a truncated document.
    for (int i = 0; closed && i < levels; ++i)
        xml += "</array>";
    if (closed)
        xml += "</dict></plist>";
    return xml;
}

bool libplistReads(const QByteArray &xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    // Success only means that libplist returned a root; the content is not inspected.
    const bool read = root != nullptr;
    plist_free(root);
    return read;
}

// Runs check on a thread whose stack is far too small for any walk that
// recurses once per level of the deep inputs below.
void onSmallStack(const std::function<void()> &check)
{
    constexpr uint SmallStackBytes = 512 * 1024;
    std::unique_ptr<QThread> thread(QThread::create(check));
    // The stack size must be set before start to take effect. wait blocks the caller until check
    // finishes, which keeps the caller's locals that check captured by reference alive.
    thread->setStackSize(SmallStackBytes);
    thread->start();
    thread->wait();
}

TEST(PlistGuard, AcceptsPropertyListsInEveryLegalSpelling)
{
    // The legal spellings are white space before '>' in opening and closing tags, self-closing
    // empty elements with or without a space, and nesting at exactly MaxDepthLevels.
    const QList<QByteArray> accepted = {
        ValidXml,
        nested(3, "<array >"),
        nested(2, "<array\n\t>"),
        "<plist><dict><key>A</key><array/><key>B</key><dict /><key>C</key><string/></dict></plist>",
        "<plist><dict><key>A</key><array></array ></dict></plist >",
        nested(infoplist::MaxDepthLevels),
    };
    for (const QByteArray &xml : accepted) {
        SCOPED_TRACE(xml.left(200).constData());
        // All four readers must agree: both guards, libplist and the parse wrapper.
        EXPECT_TRUE(infoplist::xmlSafe(xml));
        EXPECT_TRUE(infoplist::safe(xml));
        EXPECT_TRUE(libplistReads(xml));
        EXPECT_FALSE(infoplist::parse(xml).isEmpty());
    }
    // The character reference, &amp; and the CDATA section are decoded, and the comment inside the
    // text is dropped.
    EXPECT_EQ(infoplist::parse(ValidXml).value("CFBundleDisplayName").toString(), QStringLiteral("Récorder & <Co>"));
}

TEST(PlistGuard, RefusesWhatIsNotAPropertyListOrOutgrowsTheLimits)
{
    QByteArray latin1 = ValidXml;
    latin1.replace("UTF-8", "ISO-8859-1");
    QByteArray bom = "\xEF\xBB\xBF" + ValidXml;
    QByteArray nul = ValidXml;
    // The first "Recorder" is the identifier's, since the display name spells its "é" as a
    // character reference.
    nul[nul.indexOf("Recorder")] = '\0';
    QByteArray invalidUtf8 = ValidXml;
    // 0xC3 starts a two-byte UTF-8 sequence, but the byte after it is "e", which can't continue
    // one.
    invalidUtf8[invalidUtf8.indexOf("Recorder")] = '\xC3';
    QByteArray huge = ValidXml;
    huge.insert(huge.indexOf("</dict>"), "<key>Pad</key><string>" + QByteArray(infoplist::MaxBytes, 'x') + "</string>");
    // The dictionary, its key and the array, then one node more than the limit.
    QByteArray manyNodes = "<plist><dict><key>A</key><array>";
    for (qint64 i = 0; i < infoplist::MaxNodes - 2; ++i)
        manyNodes += "<true/>";
    manyNodes += "</array></dict></plist>";

    QByteArray leafPastTheLimit = nested(infoplist::MaxDepthLevels);
    // The first "</array>" closes the innermost array, so the leaf sits one level below the
    // deepest array allowed.
    leafPastTheLimit.insert(leafPastTheLimit.indexOf("</array>"), "<true/>");

    const struct
    {
        const char *what;
        QByteArray xml;
    } refused[] = {
        {"nested <array > past the limit", nested(infoplist::MaxDepthLevels + 1, "<array >")},
        {"nested <array> past the limit", nested(infoplist::MaxDepthLevels + 1)},
        {"a leaf past the limit", leafPastTheLimit},
        {"attributes on a dict", "<plist><dict foo=\"\"><key>A</key><true/></dict></plist>"},
        {"a '>' in an attribute", "<plist version=\"1>\"><dict/></plist>"},
        {"a namespace", "<plist><dict xmlns=\"x\"/></plist>"},
        {"a prefixed element", "<plist xmlns:p=\"x\"><p:dict/></plist>"},
        {"an element of no property list", "<plist><dict><key>A</key><b/></dict></plist>"},
        {"an unclosed tag", "<plist><dict><key>A</key><array></dict></plist>"},
        {"unclosed at the end", "<plist><dict><key>A</key><array>"},
        {"truncated", "<plist><dict><key>a</key>"},
        {"a mismatched close", "<plist><dict></array></plist>"},
        {"an empty key", "<plist><dict><key/><true/></dict></plist>"},
        {"a key without a value", "<plist><dict><key>A</key></dict></plist>"},
        {"a value without a key", "<plist><dict><true/></dict></plist>"},
        {"a key in an array", "<plist><array><key>A</key></array></plist>"},
        {"two top-level values", "<plist><dict/><dict/></plist>"},
        {"no top-level value", "<plist></plist>"},
        {"no plist element", "<dict/>"},
        {"two plist elements", "<plist><dict/></plist><plist><dict/></plist>"},
        {"an element inside a text", "<plist><string><array/></string></plist>"},
        {"text inside a dict", "<plist><dict>text</dict></plist>"},
        {"CDATA inside a dict", "<plist><dict><![CDATA[ ]]></dict></plist>"},
        {"text inside true", "<plist><true>yes</true></plist>"},
        {"markup in the DOCTYPE", "<!DOCTYPE plist SYSTEM \"a><array><array>\"><plist><dict/></plist>"},
        {"an internal DTD subset", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>"},
        {"an undeclared entity", "<plist><string>&e;</string></plist>"},
        {"a processing instruction", "<plist><?x \"?><array>\" ?><dict/></plist>"},
        {"another encoding", latin1},
        {"a byte-order mark", bom},
        {"a NUL byte", nul},
        {"invalid UTF-8", invalidUtf8},
        {"more bytes than the limit", huge},
        {"empty", QByteArray()},
        {"not XML", "not a property list at all"},
    };
    // Each refused input must fail both guards, and parse must return an empty dictionary, never
    // part of one.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(infoplist::xmlSafe(c.xml));
        EXPECT_FALSE(infoplist::safe(c.xml));
        EXPECT_TRUE(infoplist::parse(c.xml).isEmpty());
    }
    // Counted over the whole list; one node fewer is within the limit.
    EXPECT_FALSE(infoplist::xmlSafe(manyNodes));
    // Dropping one <true/> leaves exactly MaxNodes nodes.
    manyNodes.replace("<array><true/>", "<array>");
    EXPECT_TRUE(infoplist::xmlSafe(manyNodes));
}

TEST(PlistGuard, ABinaryListIsCheckedByTheBinaryGuardOnly)
{
    plist_t root = nullptr;
    plist_from_xml(ValidXml.constData(), uint32_t(ValidXml.size()), &root);
    char *raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &raw, &length);
    const QByteArray binary(raw, length);
    std::free(raw);
    plist_free(root);

    EXPECT_TRUE(infoplist::binarySafe(binary));
    EXPECT_TRUE(infoplist::safe(binary));
    // safe picks its guard by the signature: the binary form passes binarySafe and safe, while
    // xmlSafe refuses it.
    EXPECT_FALSE(infoplist::xmlSafe(binary));
    // XML behind the binary signature is read as libplist would: as binary.
    EXPECT_FALSE(infoplist::safe("bplist00" + ValidXml));
    EXPECT_FALSE(infoplist::binarySafe(ValidXml));
}

// Hundreds of thousands of levels, as a program could ship in its bundle: the
// guard refuses them with a stack on which any recursion per level would
// overflow, so neither it nor libplist walks them.
TEST(PlistGuard, DeepNestingIsRefusedWithoutRecursion)
{
    const struct
    {
        const char *what;
        QByteArray xml;
    } deep[] = {
        {"200,000 levels of <array >", nested(200'000, "<array >")},
        {"200,000 unclosed levels", nested(200'000, "<array>", false)},
        {"60,000 levels under the size limit", nested(60'000)},
        {"60,000 levels of <dict foo=\"\">", nested(60'000, "<dict foo=\"\">", false)},
    };
    // All four inputs must be refused on a 512 KiB stack. Refusing them without overflowing it is
    // the point, since the unclosed and attribute cases would fail anyway.
    for (const auto &c : deep) {
        SCOPED_TRACE(c.what);
        // The start values are the failing answers, so both expectations fail if check never runs
        // on the thread.
        bool guarded = true;
        bool parsedEmpty = false;
        onSmallStack([&] {
            guarded = infoplist::safe(c.xml);
            parsedEmpty = infoplist::parse(c.xml).isEmpty();
        });
        EXPECT_FALSE(guarded);
        EXPECT_TRUE(parsedEmpty);
    }
}

// Random damage to a valid list: one to four bytes changed, cut, copied or
// pieces of markup put in.
QByteArray damaged(QByteArray xml, std::mt19937 &random)
{
    // The pieces mix balanced and stray markup, entities including &#0;, comment and CDATA
    // delimiters, quotes, a lone UTF-8 lead byte and a processing instruction.
    static const QList<QByteArray> pieces = {"<array>",
                                             "</array>",
                                             "<array >",
                                             "<dict>",
                                             "</dict>",
                                             "<dict foo=\"\">",
                                             "<key>K</key>",
                                             "<true/>",
                                             "<string>",
                                             "</string>",
                                             "<",
                                             ">",
                                             "/",
                                             "&",
                                             "&amp;",
                                             "&#0;",
                                             "<!--",
                                             "-->",
                                             "<![CDATA[",
                                             "]]>",
                                             "\"",
                                             "'",
                                             " ",
                                             "\xC3",
                                             "<?x?>",
                                             "<integer>",
                                             "</integer>",
                                             "<date>",
                                             "<data>",
                                             "</plist>"};
    // below(n) draws uniformly from 0 to n-1, so n must be at least 1; the loop's non-empty check
    // and the fixed pieces list keep it so.
    auto below = [&random](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    // Each copy gets one to four mutations.
    const int mutations = 1 + int(below(4));
    for (int m = 0; m < mutations && !xml.isEmpty(); ++m) {
        const qsizetype at = below(xml.size());
        // Of five equal outcomes, two insert a piece, so a piece is inserted twice as often as any
        // other kind of change.
        switch (below(5)) {
        case 0:
            xml[at] = char(below(256));
            break;
        case 1:
            // This removes one to sixteen bytes starting at at.
            xml.remove(at, 1 + below(16));
            break;
        case 2:
            // This copies one to 64 bytes from a random spot in the same list, so real markup gets
            // duplicated elsewhere.
            xml.insert(at, xml.mid(below(xml.size()), 1 + below(64)));
            break;
        default:
            xml.insert(at, pieces[below(pieces.size())]);
            break;
        }
    }
    return xml;
}

// The guard never crashes on damaged lists, and libplist reads everything
// the guard lets through.
TEST(PlistGuard, FuzzedListsThatPassTheGuardAreReadByLibplist)
{
    constexpr int Iterations = 4000;
    // A fixed seed gives the same 4000 inputs on every run, so a failure can be reproduced.
    std::mt19937 random(22);
    int accepted = 0;
    for (int i = 0; i < Iterations; ++i) {
        const QByteArray xml = damaged(ValidXml, random);
        const bool safe = infoplist::xmlSafe(xml);
        if (safe) {
            ++accepted;
            // Only one direction is required: whatever the guard accepts, libplist must read. An
            // input the guard refuses may still be readable by libplist.
            EXPECT_TRUE(libplistReads(xml)) << xml.constData();
        }
        // parse runs on every input, accepted or refused, so it too must survive all of this
        // damage.
        infoplist::parse(xml);
    }
    // The loop must exercise both answers to mean anything.
    EXPECT_GT(accepted, Iterations / 50);
    // With 4000 iterations, the lower bound above is 80 accepted inputs, and this bound demands at
    // least one refusal.
    EXPECT_LT(accepted, Iterations);
}

// The daemon reads its service name without libplist: on its own list, and
// on every damaged copy of one, it finds what libplist finds.
TEST(PlistGuard, TheDaemonsServiceNameReaderAgreesWithLibplist)
{
    constexpr int Iterations = 4000;
    // The service name is spelled with a character reference, a CDATA section and a comment. The
    // key is repeated with the same value, and under "Other" a dictionary holds the same key at
    // another depth, which neither reader may take.
    const QByteArray daemonXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>io.kivimo.Kivimo.network</string>
	<key>NetworkExtension</key>
	<dict>
		<key>NEMachServiceName</key>
		<string>io.kivimo.Kivimo&#46;<![CDATA[net]]>work<!-- x --></string>
		<key>NEMachServiceName</key><string>io.kivimo.Kivimo.network</string>
	</dict>
	<key>Other</key><array><dict><key>NEMachServiceName</key><string>no</string></dict></array>
</dict>
</plist>
)";
    // Anything other than text inside a dictionary gives no name, which is the answer
    // parseMachServiceName must match.
    const auto libplistName = [](const QByteArray &xml) -> std::optional<QString> {
        const QVariant extension = infoplist::parse(xml).value(QStringLiteral("NetworkExtension"));
        const QVariant name = extension.toMap().value(QStringLiteral("NEMachServiceName"));
        if (extension.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString)
            return std::nullopt;
        return name.toString();
    };
    // Both readers must first agree on the undamaged list.
    ASSERT_EQ(parseMachServiceName(daemonXml), QStringLiteral("io.kivimo.Kivimo.network"));
    ASSERT_EQ(libplistName(daemonXml), QStringLiteral("io.kivimo.Kivimo.network"));
    // This seed differs from the previous test's, so the damage falls differently.
    std::mt19937 random(29);
    int named = 0;
    for (int i = 0; i < Iterations; ++i) {
        const QByteArray xml = damaged(daemonXml, random);
        const std::optional<QString> name = parseMachServiceName(xml);
        // The readers must agree in both directions, including both finding no name.
        EXPECT_EQ(name, libplistName(xml)) << xml.constData();
        named += name.has_value();
    }
    EXPECT_GT(named, Iterations / 50);
    EXPECT_LT(named, Iterations);
}

} // namespace
