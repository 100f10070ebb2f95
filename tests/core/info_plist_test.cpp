// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/identity/info_plist.h"

namespace {

// Writes into the same Info.plist in dir and truncates it, so each call replaces the previous
// content.
QString write(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

// read turns an XML property list into a QVariantMap: a nested dict becomes a nested map, integer
// a qint64, true a bool and array a QVariantList.
TEST(InfoPlist, ReadsNestedDictionariesOfAnXmlList)
{
    QTemporaryDir dir;
    const QVariantMap info = infoplist::read(write(dir, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>NetworkExtension</key><dict><key>NEMachServiceName</key><string>io.kivimo.Kivimo.network</string></dict>
<key>Count</key><integer>3</integer><key>On</key><true/><key>List</key><array><string>a</string></array>
</dict></plist>)"));
    EXPECT_EQ(info.value(QStringLiteral("NetworkExtension")).toMap().value(QStringLiteral("NEMachServiceName")),
              QStringLiteral("io.kivimo.Kivimo.network"));
    EXPECT_EQ(info.value(QStringLiteral("Count")), qint64(3));
    EXPECT_EQ(info.value(QStringLiteral("On")), true);
    EXPECT_EQ(info.value(QStringLiteral("List")).toList(), QVariantList{QStringLiteral("a")});
}

// A missing file, an empty file, unclosed XML, a plist whose root is an array, a binary-plist
// header followed by junk and 100 zero bytes all give an empty map.
TEST(InfoPlist, AnEmptyDictionaryForMissingMalformedOrNonDictionaryFiles)
{
    QTemporaryDir dir;
    EXPECT_TRUE(infoplist::read(dir.filePath(QStringLiteral("none.plist"))).isEmpty());
    for (const QByteArray &content :
         {QByteArray(), QByteArray("<plist><dict><key>a</key>"), QByteArray("<plist version=\"1.0\"><array/></plist>"),
          QByteArray("bplist00\xff\xff\xff", 11), QByteArray(100, '\0')})
        EXPECT_TRUE(infoplist::read(write(dir, content)).isEmpty()) << content.constData();
}

} // namespace
