// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/sensor_indicator_stream.h"
#include "sensorlog/attribution_line.h"

namespace {

// Built from the same UTF-16 constant that a stream request must carry verbatim.
const QString Predicate = QString::fromUtf16(SensorIndicatorPredicate);

TEST(AttributionLine, IsOneJsonObjectPerLineWithTheListAfterThePrefix)
{
    // The third entry carries quotes, a backslash and brackets, which the JSON encoding must
    // escape and which must not move the first bracket a reader cuts at.
    const QStringList entries{QStringLiteral("mic:/usr/bin/pacat"), QStringLiteral("cam:org.gnome.Cheese"),
                              QStringLiteral("mic:say \"hi\"\\ [x]")};
    const QByteArray line = attributionLine(entries);
    ASSERT_TRUE(line.endsWith('\n'));
    // Exactly one newline, the terminator: nothing inside the entries may split the line.
    EXPECT_EQ(line.count('\n'), 1);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QString message = object.value(QStringLiteral("eventMessage")).toString();
    const QString prefix = QStringLiteral("Active activity attributions changed to");
    ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
    // Readers take the list from the first "[" on.
    const QString list = message.mid(message.indexOf(QLatin1Char('[')));
    // Parsing the tail from the first bracket as a JSON array must give back the entries unchanged
    // and in order.
    EXPECT_EQ(QJsonDocument::fromJson(list.toUtf8()).array().toVariantList(), QVariant(entries).toList());

    // An empty list still yields a full line with empty brackets, byte for byte.
    EXPECT_EQ(attributionLine({}), QByteArray("{\"eventMessage\":\"Active activity attributions changed to []\"}\n"));
}

TEST(AttributionLine, OnlyTheAppsOwnStreamRequestIsServed)
{
    // Pins the predicate's length in UTF-16 units, so any edit to it shows up here.
    EXPECT_EQ(Predicate.size(), 144);
    const QStringList good{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                           QStringLiteral("--predicate"), Predicate};
    EXPECT_TRUE(isStreamRequest(good));
    // Refused: no arguments, the verb alone, another verb, another style, another predicate, and
    // the good request with one extra argument; only the exact five-argument form passes.
    const QList<QStringList> bad{
        {},
        {QStringLiteral("stream")},
        {QStringLiteral("show"), QStringLiteral("--style"), QStringLiteral("ndjson"), QStringLiteral("--predicate"),
         Predicate},
        {QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("json"), QStringLiteral("--predicate"),
         Predicate},
        {QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"), QStringLiteral("--predicate"),
         QStringLiteral("subsystem == \"x\"")},
        good + QStringList{QStringLiteral("--debug")},
    };
    for (const QStringList &arguments : bad)
        EXPECT_FALSE(isStreamRequest(arguments)) << arguments.join(u' ').toStdString();
}

} // namespace
