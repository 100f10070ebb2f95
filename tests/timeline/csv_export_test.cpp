// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QByteArray>

#include "timeline/model/csv_export.h"
#include "timeline_fixtures.h"

namespace {

// The UTF-8 bytes of U+FEFF: csvText starts its text with that mark, even when there are no rows.
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");
// Eleven columns ending in CR LF, like every record; the tests below count fields against this.
const QByteArray Header =
    QByteArrayLiteral("Started,Ended,App,App ID,Used,Mac was,Busted,Bytes sent,Bytes received,Servers,Top server\r\n");

// Takes the row by value and changes only the shown name, so the App ID column keeps the row's own
// identifier.
TimelineRow named(TimelineRow row, const char *name)
{
    row.name = QString::fromUtf8(name);
    return row;
}

TEST(CsvText, NoRowsGiveTheMarkAndTheHeader)
{
    EXPECT_EQ(csvText({}, usCalendar()).toUtf8(), Bom + Header);
}

TEST(CsvText, WritesEveryKindOfRow)
{
    const Date ten = localDate(2026, 12, 15, 10, 0);
    // The obs camera event from 09:50:00 and mic event from 09:50:02 to 09:53:20 come out as one
    // mic and camera row from 09:50:00 to 09:53:20. The event with no end leaves Ended empty.
    const QList<TimelineRow> sessions = buildSessionRows(
        {
            event("us.zoom.xos", Sensor::mic, ten, ten + 330, {FlagReason::lockedOrIdle}, MacContext::idle),
            event("/usr/bin/obs", Sensor::camera, ten - 600, ten - 500),
            event("/usr/bin/obs", Sensor::mic, ten - 598, ten - 400),
            event("?", Sensor::mic, ten + 3600, std::nullopt, {}, MacContext::locked),
        },
        SessionGapSeconds);
    QList<TimelineRow> rows = sessions;
    // In the expected text, Bytes sent is 150000000 and Bytes received is 2000000, so the fourth
    // argument is what was sent. The sync hour starts at its given 09:20 and the quiet one at its
    // hour's 08:00.
    rows += buildNetRows(
        {
            netHour("com.example.sync", ten - 3600, 2'000'000, 150'000'000, 3, "upload.example.com", ten - 2400),
            netHour("com.example.quiet", ten - 7200, 1'000'000, 42, 1, ""),
        },
        {}, ten + 3600);
    // Rows are ordered by start, from 11:00 down to 08:00, with sessions and network hours mixed
    // together.
    sortRowsNewestFirst(rows);

    const QByteArray expected = Bom + Header
        + "2026-12-15 11:00:00,,Name of ?,?,mic,locked,no,,,,\r\n"
          "2026-12-15 10:00:00,2026-12-15 10:05:30,Name of us.zoom.xos,us.zoom.xos,mic,idle,yes,,,,\r\n"
          "2026-12-15 09:50:00,2026-12-15 09:53:20,Name of /usr/bin/obs,/usr/bin/obs,mic and camera,active,no,,,,\r\n"
          "2026-12-15 09:20:00,2026-12-15 10:00:00,Name of com.example.sync,com.example.sync,network,,yes,"
          "150000000,2000000,3,upload.example.com\r\n"
          "2026-12-15 08:00:00,2026-12-15 09:00:00,Name of com.example.quiet,com.example.quiet,network,,no,"
          "42,1000000,1,\r\n";
    EXPECT_EQ(csvText(rows, usCalendar()).toUtf8(), expected);
}

TEST(CsvText, EscapesNamesAndWritesTheGivenZone)
{
    // Five minutes before midnight in New York is the next morning in UTC.
    const Date late = localDate(2026, 12, 15, 23, 55);
    const TimelineRow row = sensorRow("app", late, late + 1);
    const QList<TimelineRow> rows{
        named(row, "=cmd"),  named(row, "-a,b"), named(row, "a, b"),      named(row, "say \"hi\""),
        named(row, "\r\nX"), named(row, "a\tb"), named(row, "a,\u0301b"),
    };
    // What follows the App column on every line: the row's own ID, then mic, active and no, then
    // four empty network columns.
    const QByteArray fields = ",app,mic,active,no,,,,\r\n";
    const QByteArray newYork = "2026-12-15 23:55:00,2026-12-15 23:55:01,";
    // A leading = gets an apostrophe without quotes. A comma, a quote or a line break adds quotes,
    // with the apostrophe inside them. A tab inside the name is left as it is.
    const QByteArray expected = Bom + Header + newYork + "'=cmd" + fields + newYork + "\"'-a,b\"" + fields + newYork
        + "\"a, b\"" + fields + newYork + "\"say \"\"hi\"\"\"" + fields + newYork + "\"\r\nX\"" + fields + newYork
        + "a\tb" + fields + newYork + "\"a,\xCC\x81" "b\"" + fields;
    EXPECT_EQ(csvText(rows, usCalendar()).toUtf8(), expected);

    // In UTC the same instant is 04:55 on the 16th, five hours ahead of New York in December; the
    // German locale does not change the date format.
    const QByteArray utc = csvText({row}, Calendar{QStringLiteral("UTC"), QStringLiteral("de_DE")}).toUtf8();
    EXPECT_EQ(utc, Bom + Header + "2026-12-16 04:55:00,2026-12-16 04:55:01,Name of app" + fields);
}

// Reads CSV as spreadsheet programs do (RFC 4180): fields split on commas
// outside quotes, records on CR LF outside quotes.
QList<QStringList> readCsv(const QString &text)
{
    // A record ends only at CR LF outside quotes, which every line csvText writes ends with; a
    // lone CR or LF outside quotes stays in the field.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote, and a single one ends the
            // quoted part.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record.append(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record.append(field);
            field.clear();
            records.append(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

TEST(CsvText, EveryLineReadsBackAsElevenFields)
{
    const char *names[] = {"Zoom",      "=1+1",     "+x",      "-a,b",           "@x",   "\tx",
                           "\rx",       "a,b",      "\"",      "\r\nX",          "a\nb", "a\u2028b",
                           "a,\u0301b", "\"\u0301", "=\u0301", ",\u0301,\u0301", "é"};
    QList<TimelineRow> rows;
    for (const char *name : names)
        rows.append(named(sensorRow("app", 1'800'000'000, std::nullopt), name));
    rows += buildNetRows({netHour("net,\u0301", 1'800'000'000, 1, 2, 3, "a,\u0301\"")}, {}, 1'800'000'000);

    const QString text = csvText(rows, usCalendar());
    // The mark is one QChar, U+FEFF, and is cut off before parsing so it does not join the
    // header's first field.
    ASSERT_TRUE(text.startsWith(QChar(0xFEFF)));
    const QList<QStringList> records = readCsv(text.mid(1));
    // The 17 named rows, the network row and the header make 19 records; an unquoted comma or line
    // break would change this count or a field count.
    ASSERT_EQ(records.size(), rows.size() + 1);
    for (qsizetype i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].size(), 11) << i;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // i + 1 skips the header; column 2 is App.
        QString name = records[i + 1][2];
        // The apostrophe that keeps a formula from running is the one change.
        if (name.startsWith(u'\'') && !rows[i].name.startsWith(u'\''))
            name.remove(0, 1);
        EXPECT_EQ(name, rows[i].name) << i;
    }
    // The network row's App ID and Top server columns, 3 and 10, also keep their commas, quote and
    // combining mark.
    EXPECT_EQ(records.last()[3], QStringLiteral("net,\u0301"));
    EXPECT_EQ(records.last()[10], QStringLiteral("a,\u0301\""));
}

TEST(CsvField, EscapesFormulasQuotesAndLineBreaks)
{
    // Only the first character decides the apostrophe, so a=b and a\tb pass unchanged. A comma, a
    // quote or any of the line and page breaks listed brings quotes, and quotes inside are
    // doubled.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"Started", "Started"},
        {"Zoom", "Zoom"},
        {"=cmd", "'=cmd"},
        {"+1", "'+1"},
        {"-a", "'-a"},
        {"@home", "'@home"},
        {"\tTab", "'\tTab"},
        {"\rCR", "\"'\rCR\""},
        {"-a,b", "\"'-a,b\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\tb", "a\tb"},
        {"a=b", "a=b"},
        {"line\nbreak", "\"line\nbreak\""},
        {"\r\nfirst", "\"\r\nfirst\""},
        {"a\vb", "\"a\vb\""},
        {"a\fb", "\"a\fb\""},
        {"a\u0085b", "\"a\u0085b\""},
        {"a\u2028b", "\"a\u2028b\""},
        {"a\u2029b", "\"a\u2029b\""},
        // A combining mark after a comma, a quote or a leading "=" makes one
        // character with it; the code points still count.
        {"a,\u0301b", "\"a,\u0301b\""},
        {"\"\u0301", "\"\"\"\u0301\""},
        {"=\u0301x", "'=\u0301x"},
        {"\r\u0301", "\"'\r\u0301\""},
        {"é,", "\"é,\""},
    };
    // The input is printed with a failure so the failing case can be found.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

} // namespace
