// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/monitor/sensor_monitor.h"

namespace {

// fromAttribution needs the exact lowercase kind "mic" or "cam", so "camera", "Mic" and a leading
// space fail. A colon and a non-empty remainder must follow, and the remainder is kept verbatim
// even with colons: "cam:a:b" gives "a:b", "mic::" gives ":". Colons before the kind are skipped,
// so ":mic:x" and "::mic:x" both give x, while ":x" and ":" fail.
TEST(Attribution, EntrySplitsOnceAtTheFirstColonAfterAKind)
{
    struct Case
    {
        const char *entry;
        std::optional<Use> use;
    };
    const Case cases[] = {
        {"mic:com.example.Talk", Use{Sensor::mic, "com.example.Talk"}},
        {"cam:com.example.Talk", Use{Sensor::camera, "com.example.Talk"}},
        {"cam:a:b", Use{Sensor::camera, "a:b"}},
        {":mic:x", Use{Sensor::mic, "x"}},
        {"::mic:x", Use{Sensor::mic, "x"}},
        {"mic::x", Use{Sensor::mic, ":x"}},
        {"mic::", Use{Sensor::mic, ":"}},
        {"mic:/usr/bin/arecord", Use{Sensor::mic, "/usr/bin/arecord"}},
        {"mic:", std::nullopt},
        {":x", std::nullopt},
        {"mic", std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
        {"Mic:x", std::nullopt},
        {"camera:x", std::nullopt},
        {" mic:x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Use::fromAttribution(QString::fromUtf8(c.entry)), c.use) << c.entry;
}

// parseAttributions reads the bracketed JSON array at the end of any message text. Valid strings
// become Uses, unparsable ones such as "Mic:c" and "mic" are dropped, and the QSet removes the
// repeated "mic:a". A missing or unclosed array, text after it other than whitespace, or a
// non-string element fails the whole message, while "[]" gives an empty set rather than nullopt.
// JSON escapes are decoded.
TEST(Attribution, MessageListDecodesAsAWholeOrNotAtAll)
{
    using Uses = QSet<Use>;
    struct Case
    {
        const char *message;
        std::optional<Uses> uses;
    };
    const Case cases[] = {
        {"Active activity attributions changed to []", Uses{}},
        {"Active activity attributions changed to [\"mic:a\", \"cam:b\", \"mic:a\", \"Mic:c\", \"mic\"]",
         Uses{{Sensor::mic, "a"}, {Sensor::camera, "b"}}},
        {"x [\"mic:\\u00e4\"]  \n", Uses{{Sensor::mic, QStringLiteral("\u00e4")}}},
        {"Active activity attributions changed to", std::nullopt},
        {"Active activity attributions changed to [\"mic:a\"", std::nullopt},
        {"Active activity attributions changed to [\"mic:a\"] trailing", std::nullopt},
        {"Active activity attributions changed to [\"mic:a\", 3]", std::nullopt},
        {"Active activity attributions changed to [null]", std::nullopt},
        {"Active activity attributions changed to [[\"mic:a\"]]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SensorMonitor::parseAttributions(QString::fromUtf8(c.message)), c.uses) << c.message;
}

// effectiveUses keeps named uses only for sensors whose hardware runs, so camApp is dropped while
// only the mic runs. A running sensor with no named user yields an UnattributedID use once it has
// run at least the 3.0 s passed here: 2.9 s gives nothing, exactly 3 s gives micUnknown. In "both
// unnamed" the camera, at 1 s, is still too young. A sensor with a named user never gets an
// unknown use as well.
TEST(Attribution, EffectiveUsesTrustOnlyRunningHardware)
{
    using Uses = QSet<Use>;
    const Use micApp{Sensor::mic, "app"};
    const Use camApp{Sensor::camera, "app"};
    const Use micOther{Sensor::mic, "other"};
    const Use micUnknown{Sensor::mic, UnattributedID};
    const Use camUnknown{Sensor::camera, UnattributedID};
    struct Case
    {
        const char *what;
        std::map<Sensor, Date> hardware;
        Uses attributed;
        Uses expected;
    };
    // Only differences from now matter; each hardware date is the moment that sensor started.
    const Date now = 1000;
    const Case cases[] = {
        {"nothing runs", {}, {micApp, camApp}, {}},
        {"mic just started, no one named", {{Sensor::mic, now}}, {}, {}},
        {"mic ran 2.9 s", {{Sensor::mic, now - 2.9}}, {}, {}},
        {"mic ran exactly 3 s", {{Sensor::mic, now - 3}}, {}, {micUnknown}},
        {"named users of a running mic", {{Sensor::mic, now}}, {micApp, micOther}, {micApp, micOther}},
        {"named mic never yields ?", {{Sensor::mic, now - 60}}, {micApp}, {micApp}},
        {"camera named but off", {{Sensor::mic, now - 10}}, {camApp}, {micUnknown}},
        {"both", {{Sensor::mic, now - 10}, {Sensor::camera, now - 10}}, {camApp}, {micUnknown, camApp}},
        {"both unnamed", {{Sensor::mic, now - 10}, {Sensor::camera, now - 1}}, {}, {micUnknown}},
        {"camera unnamed", {{Sensor::camera, now - 5}}, {micApp}, {camUnknown}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SensorMonitor::effectiveUses(c.hardware, c.attributed, now, 3.0), c.expected) << c.what;
}

} // namespace
