// SPDX-License-Identifier: MIT
#include <cstdlib>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/identity/info_plist.h"
#include "core/identity/plist_bundle.h"

namespace {

// The list holds one value of each kind a property list can carry: text with a non-ASCII letter, a
// boolean, an integer, a real, a date, data, an array and a nested dictionary. One pass therefore
// checks the whole type mapping.
const QByteArray ValidXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.Recorder</string>
  <key>CFBundleDisplayName</key><string>Récorder</string>
  <key>LSUIElement</key><true/>
  <key>Build</key><integer>42</integer>
  <key>Scale</key><real>1.5</real>
  <key>Released</key><date>2024-01-02T03:04:05Z</date>
  <key>Blob</key><data>AAEC</data>
  <key>Languages</key><array><string>en</string><string>fi</string></array>
  <key>NetworkExtension</key><dict><key>NEMachServiceName</key><string>group.x</string></dict>
</dict>
</plist>
)";

// libplist does the conversion itself, so the binary form under test is one the library writes.
QByteArray toBinary(const QByteArray &xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // The QByteArray constructor copies the buffer, which is why bin can be freed right after.
    QByteArray result(bin, length);
    std::free(bin);
    plist_free(root);
    return result;
}

// Types are checked as well as values: an integer must come back as LongLong, text as QString and
// not as bytes, the date in UTC, data as raw bytes, and nested containers as a list and a map.
void expectValidContent(const QVariantMap &info)
{
    EXPECT_EQ(info.value("CFBundleIdentifier").toString(), u"com.example.Recorder");
    EXPECT_EQ(info.value("CFBundleDisplayName").typeId(), QMetaType::QString);
    EXPECT_EQ(info.value("CFBundleDisplayName").toString(), QStringLiteral("Récorder"));
    EXPECT_EQ(info.value("LSUIElement").typeId(), QMetaType::Bool);
    EXPECT_TRUE(info.value("LSUIElement").toBool());
    EXPECT_EQ(info.value("Build").typeId(), QMetaType::LongLong);
    EXPECT_EQ(info.value("Build").toLongLong(), 42);
    EXPECT_DOUBLE_EQ(info.value("Scale").toDouble(), 1.5);
    EXPECT_EQ(info.value("Released").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(info.value("Blob").toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(info.value("Languages").toList().size(), 2);
    EXPECT_EQ(info.value("NetworkExtension").toMap().value("NEMachServiceName").toString(), u"group.x");
}

TEST(InfoPlist, ReadsTheXmlAndTheBinaryFormAlike)
{
    expectValidContent(infoplist::parse(ValidXml));
    const QByteArray binary = toBinary(ValidXml);
    // The signature shows that the conversion really produced the binary form; without it, the
    // second call could be reading XML a second time.
    ASSERT_TRUE(binary.startsWith("bplist00"));
    expectValidContent(infoplist::parse(binary));
}

// Every truncation and every flipped byte of both forms reads as something
// or nothing, and never crashes.
TEST(InfoPlist, TruncatedAndByteFlippedCopiesNeverCrash)
{
    // Both forms get the same damage: every prefix from empty to one byte short, then every byte
    // XORed with three masks.
    for (const QByteArray &valid : {ValidXml, toBinary(ValidXml)}) {
        for (qsizetype length = 0; length < valid.size(); ++length)
            infoplist::parse(valid.left(length));
        for (qsizetype i = 0; i < valid.size(); ++i) {
            // 0xff flips every bit, 0x01 only the lowest one, and 0x80 only the highest, which
            // turns an ASCII byte into one that can't stand alone in UTF-8.
            for (const char mask : {'\xff', '\x01', '\x80'}) {
                QByteArray copy = valid;
                copy[i] = char(copy[i] ^ mask);
                const QVariantMap info = infoplist::parse(copy);
                // Whatever survives keeps its types honest.
                const QVariant id = info.value("CFBundleIdentifier");
                // The allowed types are those that expectValidContent sees for the value kinds. A
                // damaged identifier may change kind, but it never arrives as some other type.
                EXPECT_TRUE(!id.isValid() || id.typeId() == QMetaType::QString || id.typeId() == QMetaType::LongLong
                            || id.typeId() == QMetaType::Bool || id.typeId() == QMetaType::Double
                            || id.typeId() == QMetaType::QVariantMap || id.typeId() == QMetaType::QVariantList
                            || id.typeId() == QMetaType::QByteArray || id.typeId() == QMetaType::QDateTime);
            }
        }
    }
}

// A binary list of levels arrays, each pointing twice at the next one, under a
// dictionary key "A": a few hundred bytes that stand for 2^levels nodes.
QByteArray sharedLevels(int levels, int refsPerLevel)
{
    // Object indexes: 0 is the dictionary, 1 the key "A", 2 through levels+1 the arrays, and last
    // the string "x". Level i sits at index 2+i and refers to 3+i, so the last level's references
    // land on "x".
    QList<QByteArray> objects;
    objects << QByteArray("\xd1\x01\x02", 3); // {objects[1]: objects[2]}
    objects << QByteArray(
        "\x51"
        "A",
        2);
    for (int i = 0; i < levels; ++i) {
        // The element count is ORed into the low four bits of the header byte, so refsPerLevel
        // must stay below 16. Each reference is a single byte, so 3+i must fit in one.
        QByteArray array(1, char(0xA0 | refsPerLevel));
        for (int r = 0; r < refsPerLevel; ++r)
            array += char(3 + i);
        objects << array;
    }
    objects << QByteArray(
        "\x51"
        "x",
        2);
    QByteArray data("bplist00");
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets << int(data.size());
        data += o;
    }
    // The offset table starts here. Each entry is written as two big-endian bytes, so the objects
    // must end below 65536 bytes.
    const int table = int(data.size());
    for (const int offset : offsets)
        data += char(offset >> 8) + QByteArray(1, char(offset & 0xff));
    // The trailer starts with six zero bytes, then the widths of an offset entry (2) and of an
    // object reference (1), which match what is written above and inside the arrays.
    data += QByteArray(6, '\0') + char(2) + char(1);
    auto be64 = [](quint64 v) {
        QByteArray b(8, '\0');
        for (int i = 7; i >= 0; --i, v >>= 8)
            b[i] = char(v & 0xff);
        return b;
    };
    // Next come the object count, the top object (index 0, the dictionary) and the start of the
    // offset table, each as eight big-endian bytes from be64.
    data += be64(quint64(objects.size())) + be64(0) + be64(quint64(table));
    return data;
}

TEST(InfoPlist, BinaryListsThatExpandOrNestWithoutEndAreRefused)
{
    // The guard lets a small shared structure through...
    const QVariantMap small = infoplist::parse(sharedLevels(3, 2));
    ASSERT_EQ(small.value("A").toList().size(), 2);
    // With 3 levels of 2 references, "A" holds level 0 with two entries: its [0] is level 1, whose
    // [1] is level 2, whose [0] is the string "x".
    EXPECT_EQ(small.value("A").toList()[0].toList()[1].toList()[0].toString(), u"x");
    // ...but not one that stands for a billion nodes, nor one deeper than the limit.
    EXPECT_TRUE(infoplist::parse(sharedLevels(30, 2)).isEmpty());
    // With one reference per level, the nodes reached barely outnumber the levels, so only the
    // depth limit can refuse this list; the 30-level list above stands for 2^30 leaf paths.
    EXPECT_TRUE(infoplist::parse(sharedLevels(infoplist::MaxDepthLevels + 5, 1)).isEmpty());
}

TEST(InfoPlist, ATextOrKeyWithANulByteMakesTheListUnreadable)
{
    QByteArray binary = toBinary(ValidXml);
    QByteArray key = binary;
    // Three bytes in lands inside the text. The binary form stores these strings inline, so
    // indexOf finds them, and the whole list must read as empty, not just lose that entry.
    key[key.indexOf("CFBundleIdentifier") + 3] = '\0';
    EXPECT_TRUE(infoplist::parse(key).isEmpty());
    QByteArray text = binary;
    text[text.indexOf("com.example") + 3] = '\0';
    EXPECT_TRUE(infoplist::parse(text).isEmpty());

    // The XML form must be refused the same way.
    QByteArray xml = ValidXml;
    xml[xml.indexOf("CFBundleIdentifier") + 3] = '\0';
    EXPECT_TRUE(infoplist::parse(xml).isEmpty());
}

TEST(InfoPlist, HugeDeepOrForeignInputGivesAnEmptyDictionary)
{
    QByteArray huge = ValidXml;
    // The MaxBytes bytes of padding alone push the file past the limit.
    huge.insert(huge.indexOf("</dict>"), "<key>Pad</key><string>" + QByteArray(infoplist::MaxBytes, 'x') + "</string>");
    EXPECT_TRUE(infoplist::parse(huge).isEmpty());

    // This is one array more than nested(MaxDepthLevels) in plist_guard_test.cpp, which is
    // accepted. The identifier after the deep part must not be returned on its own.
    const int depth = infoplist::MaxDepthLevels + 1;
    QByteArray deep = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key>";
    for (int i = 0; i < depth; ++i)
        deep += "<array>";
    for (int i = 0; i < depth; ++i)
        deep += "</array>";
    deep += "<key>CFBundleIdentifier</key><string>deep</string></dict></plist>";
    EXPECT_TRUE(infoplist::parse(deep).isEmpty());

    // This is a valid list, but its top value is an array; only a dictionary gives a result.
    EXPECT_TRUE(infoplist::parse("<plist><array><string>a</string></array></plist>").isEmpty());
    EXPECT_TRUE(infoplist::parse("not a property list at all").isEmpty());
    // Only the signature and three zero bytes are present, with no objects or trailer.
    EXPECT_TRUE(infoplist::parse(QByteArray("bplist00\0\0\0", 11)).isEmpty());
}

class PlistBundleTest : public ::testing::Test
{
protected:
    // EXPECT is used instead of ASSERT because the ASSERT macros only work in functions that
    // return void. f closes when it leaves scope, so the bytes are written before the returned
    // path is opened. WriteOnly truncates, so reusing a path replaces the old content.
    QString makeBundle(const QString &relative, const QByteArray &infoPlist)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(path + "/Contents");
        QFile f(path + "/Contents/Info.plist");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(infoPlist);
        return path;
    }

    // The temporary directory is removed with its bundles when the fixture ends, so each test
    // starts empty.
    QTemporaryDir m_dir;
    PlistBundle m_bundle;
};

TEST_F(PlistBundleTest, OpensDirectoriesAndReadsContentsInfoPlist)
{
    const auto app = m_bundle.open(makeBundle("Recorder.app", toBinary(ValidXml)));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->identifier(), QStringLiteral("com.example.Recorder"));
    EXPECT_EQ(app->value("CFBundleDisplayName").toString(), QStringLiteral("Récorder"));

    // A missing path, an empty path and a regular file all give no bundle, unlike the bare
    // directory in the next test, which opens.
    EXPECT_FALSE(m_bundle.open(m_dir.filePath("Missing.app")));
    EXPECT_FALSE(m_bundle.open(QString()));
    QFile plain(m_dir.filePath("plain.app"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(m_bundle.open(plain.fileName())) << "a file is not a bundle";
}

TEST_F(PlistBundleTest, ABundleWithoutAReadableDictionaryOpensEmpty)
{
    const QString bare = m_dir.filePath("Bare.app");
    QDir().mkpath(bare);
    const auto opened = m_bundle.open(bare);
    ASSERT_TRUE(opened);
    // A directory is enough to open a bundle; with no Contents/Info.plist it has an empty
    // dictionary and no identifier.
    EXPECT_TRUE(opened->info.isEmpty());
    EXPECT_FALSE(opened->identifier());

    // A pipe where the dictionary should be would block a reader forever.
    const QString piped = m_dir.filePath("Piped.app");
    QDir().mkpath(piped + "/Contents");
    // mkfifo makes a named pipe with no writer. open must return instead of waiting for data, or
    // the test hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + "/Contents/Info.plist").constData(), 0600), 0);
    const auto fromPipe = m_bundle.open(piped);
    ASSERT_TRUE(fromPipe);
    EXPECT_TRUE(fromPipe->info.isEmpty());

    // Half of the XML is unreadable, which leaves no identifier, yet the bundle still opens.
    const auto broken = m_bundle.open(makeBundle("Broken.app", ValidXml.left(ValidXml.size() / 2)));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->identifier());
}

// A monitored program can ship any Info.plist: one nested far deeper than any
// parser's stack opens as a bundle without a dictionary.
TEST_F(PlistBundleTest, ABundleWithADeeplyNestedDictionaryOpensEmpty)
{
    // Both depths are far past any stack a reader that recurses per level could use. The
    // identifier placed ahead of the nesting must not be returned on its own.
    for (const int levels : {200'000, 60'000}) {
        SCOPED_TRACE(levels);
        QByteArray xml =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.example.Deep</string><key>A</key>";
        for (int i = 0; i < levels; ++i)
            xml += "<array >";
        for (int i = 0; i < levels; ++i)
            xml += "</array>";
        xml += "</dict></plist>";
        const auto opened = m_bundle.open(makeBundle("Deep.app", xml));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->info.isEmpty());
    }
}

TEST_F(PlistBundleTest, AnIdentifierThatIsNotANonEmptyTextIsNone)
{
    // Only non-empty text counts as an identifier: an integer, an empty string, an array and a
    // boolean all give none, while the bundle itself still opens.
    for (const char *value : {"<integer>7</integer>", "<string></string>", "<array/>", "<true/>"}) {
        SCOPED_TRACE(value);
        const QByteArray xml = QByteArray("<plist><dict><key>CFBundleIdentifier</key>") + value + "</dict></plist>";
        const auto opened = m_bundle.open(makeBundle("Odd.app", xml));
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->identifier());
    }
}

} // namespace
