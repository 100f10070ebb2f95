// SPDX-License-Identifier: MIT
#include <optional>

#include <gtest/gtest.h>

#include "core/text/sentences.h"
#include "test_calendars.h"

namespace {

// One sensorStory call, with its inputs and the sentence expected back.
struct SensorStoryCase
{
    Sensor sensor;
    QList<FlagReason> reasons;
    bool whileAway;
    std::optional<double> duration;
    // Converted with QString::fromUtf8 and streamed so a failure names its case.
    const char *expected;
};

// The opening depends on duration: under 15 s (3 and 14.9) gives "for a few seconds, then off
// again", which wins over "while you were out". 15 s or no duration gives "Opened your …", with
// "while you were out" added only when away. One ending is then chosen: firstTime's, else
// oddHour's, else "Sneaky." for a short lockedOrIdle use.
TEST(Sentences, SensorStoryPicksOneEnding)
{
    using enum FlagReason;
    const SensorStoryCase cases[] = {
        {Sensor::mic,
         {lockedOrIdle, firstTime},
         true,
         std::nullopt,
         "Opened your mic while you were out. It has never done that before."},
        {Sensor::camera, {lockedOrIdle}, false, 3, "Switched the camera on for a few seconds, then off again. Sneaky."},
        {Sensor::camera,
         {lockedOrIdle},
         true,
         14.9,
         "Switched the camera on for a few seconds, then off again. Sneaky."},
        {Sensor::camera, {lockedOrIdle}, true, 15, "Opened your camera while you were out."},
        {Sensor::mic,
         {oddHour},
         false,
         3,
         "Switched the mic on for a few seconds, then off again. It has never done that at this hour before."},
        // First time wins over odd hour whatever the order.
        {Sensor::mic, {oddHour, firstTime}, false, 60, "Opened your mic. It has never done that before."},
        {Sensor::mic, {oddHour}, false, std::nullopt, "Opened your mic. It has never done that at this hour before."},
        {Sensor::camera, {}, false, std::nullopt, "Opened your camera."},
    };
    for (const SensorStoryCase &c : cases) {
        EXPECT_EQ(sensorStory(c.sensor, c.reasons, c.whileAway, c.duration), QString::fromUtf8(c.expected))
            << c.expected;
    }
}

// Sizes use powers of ten: 2,500,000,000 bytes is "2.5 GB" and 150,000,000 is "150 MB". An empty
// host becomes "an unnamed server".
TEST(Sentences, UploadStoryNamesTheHostOrAnUnnamedServer)
{
    EXPECT_EQ(uploadStory(2'500'000'000, QStringLiteral("backup.example.com"), usCalendar()),
              QStringLiteral("Sent 2.5 GB up to backup.example.com. Probably a backup, but now you know."));
    EXPECT_EQ(uploadStory(150'000'000, QString(), germanCalendar()),
              QStringLiteral("Sent 150 MB up to an unnamed server. Probably a backup, but now you know."));
}

struct EventStoryCase
{
    const char *name;
    EventRecord event;
    const char *headline;
    const char *sentence;
};

// now is 9:00 on Dec 15. A start that day shows the time only, Dec 14 shows "yesterday at", and
// Dec 1 shows the weekday and date. Locked adds "was locked", idle adds "sat idle" and active adds
// nothing.
TEST(Sentences, EventStoryTellsWhatWhenAndInWhichState)
{
    using enum FlagReason;
    const Date now = localDate(2026, 12, 15, 9, 0);
    const Date threeAm = localDate(2026, 12, 15, 3, 4);
    const Date yesterday = localDate(2026, 12, 14, 23, 10);
    auto event = [](Sensor sensor, Date start, MacContext context, QList<FlagReason> reasons, qint64 bytes = 0,
                    QString host = {}) {
        // The stored name is never used; story() is handed "Recorder" as the name to show.
        return EventRecord{QStringLiteral("com.example.recorder"),
                           QStringLiteral("stored name"),
                           sensor,
                           start,
                           std::nullopt,
                           context,
                           reasons,
                           bytes,
                           host,
                           false};
    };
    const EventStoryCase cases[] = {
        {"camera while locked", event(Sensor::camera, threeAm, MacContext::locked, {lockedOrIdle}), "Busted.",
         "Recorder opened the camera at 3:04 am while your Mac was locked."},
        {"first time while idle", event(Sensor::mic, yesterday, MacContext::idle, {lockedOrIdle, firstTime}),
         "New trick spotted.",
         "Recorder opened the mic yesterday at 11:10 pm while your Mac sat idle. First time ever."},
        {"odd hour while active", event(Sensor::mic, threeAm, MacContext::active, {oddHour}), "New trick spotted.",
         "Recorder opened the mic at 3:04 am. Never at this hour before."},
        {"first time wins", event(Sensor::mic, threeAm, MacContext::active, {oddHour, firstTime}), "New trick spotted.",
         "Recorder opened the mic at 3:04 am. First time ever."},
        {"big upload",
         event(Sensor::network, threeAm, MacContext::idle, {bigUpload}, 120'000'000, QStringLiteral("example.com")),
         "Busted.", "Recorder sent 120 MB up to example.com at 3:04 am while your Mac sat idle."},
        {"upload to no host",
         event(Sensor::network, localDate(2026, 12, 1, 13, 0), MacContext::locked, {bigUpload}, 1'234'567'890),
         "Busted.", "Recorder sent 1.2 GB up to an unnamed server on Tue, Dec 1 at 1:00 pm while your Mac was locked."},
    };
    for (const EventStoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Story told = story(c.event, QStringLiteral("Recorder"), now, usCalendar());
        EXPECT_EQ(told.headline, QString::fromUtf8(c.headline));
        EXPECT_EQ(told.sentence, us(c.sentence));
    }

    // The German calendar gives a decimal comma (1,5 GB) and a 24-hour "03:04".
    const Story german = story(event(Sensor::network, threeAm, MacContext::active, {bigUpload}, 1'500'000'000),
                               QStringLiteral("Recorder"), now, germanCalendar());
    EXPECT_EQ(german.sentence, QStringLiteral("Recorder sent 1,5 GB up to an unnamed server at 03:04."));
}

TEST(Sentences, RulingHintsAndTexts)
{
    // Network hints name the 100 MB-in-an-hour limit and talk of uploads; sensor hints name the
    // sensor.
    const RulingHints network = rulingHints(QStringLiteral("Recorder"), Sensor::network);
    EXPECT_EQ(network.keepAnEye,
              QStringLiteral("Get a notification whenever Recorder sends 100 MB or more in an hour"));
    EXPECT_EQ(network.letItSlide, QStringLiteral("Stop flagging Recorder's uploads. They're still logged."));
    const RulingHints camera = rulingHints(QStringLiteral("Recorder"), Sensor::camera);
    EXPECT_EQ(camera.keepAnEye, QStringLiteral("Get a notification whenever Recorder uses the camera"));
    EXPECT_EQ(camera.letItSlide, QStringLiteral("Stop flagging Recorder for the camera. It's still logged."));

    // Network texts speak of "its uploads". Mic watch says "its mic", and camera slide says "on
    // the camera".
    EXPECT_EQ(rulingText(Sensor::network, Stance::watch), QStringLiteral("Keeping an eye on its uploads"));
    EXPECT_EQ(rulingText(Sensor::network, Stance::slide), QStringLiteral("Letting its uploads slide"));
    EXPECT_EQ(rulingText(Sensor::mic, Stance::watch), QStringLiteral("Keeping an eye on its mic"));
    EXPECT_EQ(rulingText(Sensor::camera, Stance::slide), QStringLiteral("Letting it slide on the camera"));
}

} // namespace
