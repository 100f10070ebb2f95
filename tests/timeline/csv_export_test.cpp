// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "timeline/model/csv_export.h"

namespace {

TEST(CsvField, EscapesFormulasQuotesAndLineBreaks)
{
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
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

} // namespace
