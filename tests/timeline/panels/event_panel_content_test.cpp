// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "core/text/text.h"
#include "timeline/model/timeline_texts.h"
#include "timeline/panels/event_panel_content.h"
#include "timeline/timeline_fixtures.h"

namespace {

// Hour is 14:00 on Mar 10, 2026. Every network row here starts at it.
const Date Hour = localDate(2026, 3, 10, 14, 0);
// MB is decimal, so 30 * MB prints as "30 MB".
constexpr qint64 MB = 1'000'000;

// An app's network hour as the window builds it: ended unless `running`,
// with the upload events that began in it.
TimelineRow networkRow(qint64 bytesIn, qint64 bytesOut, bool running = false, QList<EventRecord> uploads = {},
                       int servers = 3)
{
    NetHour hour = netHour("org.example.app", Hour, bytesIn, bytesOut, servers);
    // The aggregate sets bundle ID, name, the network sensor, start Hour, an open end, an active
    // Mac, unflagged, the hour's usage and the uploads as sessions.
    TimelineRow row{hour.bundleID, hour.name, {Sensor::network}, Hour, std::nullopt, MacContext::active, false,
                    hour,          uploads};
    // A running hour keeps its open end. An ended hour closes exactly one hour after Hour.
    if (!running)
        row.end = Hour + 3600;
    // The row counts as flagged as soon as any one of its uploads is.
    for (const EventRecord &upload : uploads)
        row.flagged = row.flagged || upload.flagged();
    return row;
}

EventRecord upload(qint64 bytes, MacContext context = MacContext::idle, bool reviewed = false)
{
    // Each upload runs 60 s from 14:10, flagged as a big upload to one named host.
    EventRecord e = event("org.example.app", Sensor::network, Hour + 600, Hour + 660, {FlagReason::bigUpload}, context);
    e.bytes = bytes;
    e.host = QStringLiteral("upload.example.com");
    e.reviewed = reviewed;
    return e;
}

TEST(EventPanelContent, NetworkHeadlinesAndFacts)
{
    const Calendar calendar = usCalendar();
    // now is 14:30, mid-hour, which separates "this hour so far" from "that hour".
    const Date now = Hour + 1800;
    struct Case
    {
        const char *what;
        TimelineRow row;
        QString big;
        QString caption;
        QList<EventFact> facts;
    };
    // With no spans passed, the "Mac was" value is the plain label. The upload cases expect
    // exactly that.
    const QString macWas = macStateLabel(MacContext::idle, Hour + 600, {}, now, calendar);
    // Traced from the cases: 30 MB in against 2 MB out reads as "streamed in", with only Sent as a
    // fact. 10 MB in against 2,500,001 out is just under four times, so the headline shows the
    // total (12,500,001 rounds to "13 MB"). A flagged upload of 120,000,000 heads the panel, and
    // "Sent that hour" is added only when the hour's 250 MB differs from it. 120,400,000 would
    // also read "120 MB", so that fact is omitted.
    const Case cases[] = {
        {"mostly streamed in",
         networkRow(30 * MB, 2 * MB),
         QStringLiteral("30 MB"),
         QStringLiteral("streamed in"),
         {{QStringLiteral("Sent"), QStringLiteral("2 MB")}}},
        {"a running hour",
         networkRow(3 * MB, 2 * MB, true),
         QStringLiteral("5 MB"),
         QStringLiteral("moved this hour so far"),
         {{QStringLiteral("Sent"), QStringLiteral("2 MB")}, {QStringLiteral("Received"), QStringLiteral("3 MB")}}},
        {"an ended hour",
         networkRow(3 * MB, 2 * MB),
         QStringLiteral("5 MB"),
         QStringLiteral("moved that hour"),
         {{QStringLiteral("Sent"), QStringLiteral("2 MB")}, {QStringLiteral("Received"), QStringLiteral("3 MB")}}},
        {"ten million in, just under four times out",
         networkRow(10 * MB, 2'500'001),
         QStringLiteral("13 MB"),
         QStringLiteral("moved that hour"),
         {{QStringLiteral("Sent"), QStringLiteral("2.5 MB")}, {QStringLiteral("Received"), QStringLiteral("10 MB")}}},
        {"a Busted upload that reads like the hour",
         networkRow(3 * MB, 120'400'000, false, {upload(120'000'000)}),
         QStringLiteral("120 MB"),
         QStringLiteral("sent while you were away"),
         {{QStringLiteral("Received"), QStringLiteral("3 MB")}, {QStringLiteral("Mac was"), macWas}}},
        {"a Busted upload smaller than the hour",
         networkRow(3 * MB, 250 * MB, false, {upload(120 * MB)}),
         QStringLiteral("120 MB"),
         QStringLiteral("sent while you were away"),
         {{QStringLiteral("Sent that hour"), QStringLiteral("250 MB")},
          {QStringLiteral("Received"), QStringLiteral("3 MB")},
          {QStringLiteral("Mac was"), macWas}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventKindTitle(c.row), QStringLiteral("Network use"));
        const EventHeadline headline = eventHeadline(c.row, now, calendar);
        EXPECT_EQ(headline.big, c.big);
        EXPECT_EQ(headline.caption, c.caption);
        // Passing empty spans keeps the "Mac was" fact at its plain label.
        EXPECT_EQ(eventFacts(c.row, {}, now, calendar), c.facts);
    }
}

TEST(EventPanelContent, MicAndCameraHeadlinesAndTitles)
{
    const Calendar calendar = usCalendar();
    const Date start = localDate(2026, 3, 10, 9, 0);
    TimelineRow live = sensorRow("org.example.app", start, std::nullopt);
    TimelineRow camera = sensorRow("org.example.app", start, start + 61, false, Sensor::camera);
    // Without a sensor argument, sensorRow gives a mic row. The camera row is built explicitly.
    TimelineRow both = sensorRow("org.example.app", start, start + 3600);
    // Adding the camera to a mic row is what turns the title into "Mic and camera".
    both.sensors.insert(Sensor::camera);
    struct Case
    {
        const char *what;
        TimelineRow row;
        Date now;
        QString title;
        QString big;
        QString caption;
    };
    // For a live row, the duration runs up to now. For an ended row it runs to the row's end, so
    // now = start + 9999 does not change it.
    const Case cases[] = {
        {"live on the mic", live, start + 59, QStringLiteral("Mic session"), preciseDurationText(start, start + 59),
         QStringLiteral("on the mic so far")},
        {"a second later", live, start + 60, QStringLiteral("Mic session"), preciseDurationText(start, start + 60),
         QStringLiteral("on the mic so far")},
        {"ended on the camera", camera, start + 9999, QStringLiteral("Camera session"),
         preciseDurationText(start, start + 61), QStringLiteral("on the camera")},
        {"both sensors", both, start + 9999, QStringLiteral("Mic and camera"), preciseDurationText(start, start + 3600),
         QStringLiteral("on the mic and camera")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventKindTitle(c.row), c.title);
        const EventHeadline headline = eventHeadline(c.row, c.now, calendar);
        EXPECT_EQ(headline.big, c.big);
        EXPECT_EQ(headline.caption, c.caption);
    }
    // The headlines at 59 s and 60 s must differ, so the text changes at the one-minute step.
    EXPECT_NE(eventHeadline(live, start + 59, calendar), eventHeadline(live, start + 60, calendar));
    // The one fact of a mic-camera row is what the Mac was doing.
    const QList<MacSpan> spans = {{MacState::idle, start - 900, std::nullopt}};
    TimelineRow idle = both;
    idle.context = MacContext::idle;
    EXPECT_EQ(eventFacts(idle, spans, start + 9999, calendar),
              (QList<EventFact>{
                  {QStringLiteral("Mac was"), macStateLabel(MacContext::idle, start, spans, start + 9999, calendar)}}));
    // Given spans, the label adds when that state began, hence " since ".
    EXPECT_TRUE(
        macStateLabel(MacContext::idle, start, spans, start + 9999, calendar).contains(QStringLiteral(" since ")));
    // Without spans (no store) the plain label shows.
    EXPECT_EQ(eventFacts(idle, {}, start + 9999, calendar).first().value, QStringLiteral("Idle"));
}

TEST(EventPanelContent, ServersBlock)
{
    const Calendar calendar = usCalendar();
    // The expected lines below show that each host line reports the larger of its two amounts. The
    // first number reads as received and the second as sent, a tie counts as sent, and an empty
    // host name shows as "Unnamed servers".
    const QList<HostUsage> six = {
        {QStringLiteral("a.example.com"), 10, 5000},
        {QStringLiteral("b.example.com"), 9000, 10},
        {QString(), 300, 300},
        {QStringLiteral("d.example.com"), 0, 200},
        {QStringLiteral("e.example.com"), 100, 0},
        {QStringLiteral("f.example.com"), 50, 0},
    };
    struct Case
    {
        const char *what;
        TimelineRow row;
        QList<HostUsage> hosts;
        bool shown;
        QString title;
        int lines;
        QString more;
    };
    // Traced from the cases, "and N more" is the hour's server count less five: 6 gives 1, 9 gives
    // 4, and 5 gives none, however many hosts are listed. A running hour says "this hour". No
    // hosts, or a row that is not a network row, hides the block.
    const Case cases[] = {
        {"five servers", networkRow(3 * MB, 2 * MB, false, {}, 5), six.mid(0, 5), true,
         QStringLiteral("Servers that hour"), 5, QString()},
        {"six servers", networkRow(3 * MB, 2 * MB, false, {}, 6), six, true, QStringLiteral("Servers that hour"), 5,
         QStringLiteral("and 1 more")},
        {"nine servers of which three are listed", networkRow(3 * MB, 2 * MB, true, {}, 9), six.mid(0, 3), true,
         QStringLiteral("Servers this hour"), 3, QStringLiteral("and 4 more")},
        {"no hosts read (no store)", networkRow(3 * MB, 2 * MB, false, {}, 9), {}, false, QString(), 0, QString()},
        {"a mic row", sensorRow("org.example.app", Hour, Hour + 60), six, false, QString(), 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // now is 14:30, so the running case reads "this hour" while ended rows read "that hour".
        const EventPanelContent content = eventPanelContent(c.row, c.hosts, {}, Hour + 1800, calendar);
        EXPECT_EQ(content.showServers, c.shown);
        EXPECT_EQ(content.serversTitle, c.title);
        EXPECT_EQ(content.hosts.size(), c.lines);
        EXPECT_EQ(content.moreServers, c.more);
    }
    const QList<HostLine> lines = {
        {QStringLiteral("a.example.com"), QStringLiteral("5 KB sent")},
        {QStringLiteral("b.example.com"), QStringLiteral("9 KB in")},
        {QStringLiteral("Unnamed servers"), QStringLiteral("300 bytes sent")},
        {QStringLiteral("d.example.com"), QStringLiteral("200 bytes sent")},
        {QStringLiteral("e.example.com"), QStringLiteral("100 bytes in")},
    };
    // The first five hosts keep the order they were given in. b, with 9000 bytes, still follows a.
    EXPECT_EQ(eventPanelContent(networkRow(3 * MB, 2 * MB, false, {}, 6), six, {}, Hour, calendar).hosts, lines);
}

TEST(EventPanelContent, PendingSensorsAndTheirAnswers)
{
    const Date start = localDate(2026, 3, 10, 9, 0);
    const auto flagged = [start](Sensor sensor, bool reviewed, double offset = 0) {
        // Each flagged event lasts 60 s from start + offset with an odd-hour reason. reviewed
        // marks it as already answered.
        EventRecord e = event("org.example.app", sensor, start + offset, start + offset + 60, {FlagReason::oddHour});
        e.reviewed = reviewed;
        return e;
    };
    // The helper rebuilds sensors and flagged from the sessions alone, so each case's row matches
    // its events. The name Zoom appears in the explanation.
    const auto row = [start](QList<EventRecord> sessions, std::optional<TimelineRow> base = {}) {
        TimelineRow r = base.value_or(sensorRow("org.example.app", start, start + 600));
        r.name = QStringLiteral("Zoom");
        r.sessions = sessions;
        // The base row's sensor set is cleared so it cannot add sensors that no session has.
        r.sensors.clear();
        r.flagged = false;
        for (const EventRecord &e : sessions) {
            r.sensors.insert(e.sensor);
            r.flagged = r.flagged || e.flagged();
        }
        return r;
    };
    EventRecord plain = event("org.example.app", Sensor::mic, start, start + 60);
    struct Case
    {
        const char *what;
        TimelineRow row;
        QList<Sensor> sensors;
        Answers::State state;
        QString explanation;
    };
    // Waiting sensors are listed mic before camera, whatever the order of their events. An
    // answered sensor drops out. A network row speaks of uploads. Everything reviewed gives
    // Answered, and nothing flagged gives None.
    const Case cases[] = {
        {"camera then mic waiting",
         row({flagged(Sensor::camera, false), flagged(Sensor::mic, false, 30)}),
         {Sensor::mic, Sensor::camera},
         Answers::State::Buttons,
         QStringLiteral("Answers all of Zoom\u2019s Busted mic and camera sessions.")},
        {"the mic answered, the camera waiting",
         row({flagged(Sensor::mic, true), flagged(Sensor::camera, false, 30)}),
         {Sensor::camera},
         Answers::State::Buttons,
         QStringLiteral("Answers all of Zoom\u2019s Busted camera sessions.")},
        {"an upload waiting",
         row({upload(120 * MB)}, networkRow(3 * MB, 2 * MB)),
         {Sensor::network},
         Answers::State::Buttons,
         QStringLiteral("Answers all of Zoom\u2019s Busted uploads.")},
        {"everything answered",
         row({flagged(Sensor::mic, true), flagged(Sensor::camera, true, 30)}),
         {},
         Answers::State::Answered,
         QString()},
        {"an upload answered",
         row({upload(120 * MB, MacContext::idle, true)}, networkRow(3 * MB, 2 * MB)),
         {},
         Answers::State::Answered,
         QString()},
        {"never Busted", row({plain}), {}, Answers::State::None, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const EventPanelContent content = eventPanelContent(c.row, {}, {}, start + 9999, usCalendar());
        EXPECT_EQ(content.answerSensors, c.sensors);
        EXPECT_EQ(content.answers, c.state);
        EXPECT_EQ(content.explanation, c.explanation);
        if (!c.sensors.isEmpty()) {
            // The hints follow the first waiting sensor, which is mic whenever the mic waits.
            EXPECT_EQ(content.hints, rulingHints(QStringLiteral("Zoom"), c.sensors.first()));
        }
        // The reasons list is filled exactly when the row is flagged.
        EXPECT_EQ(content.reasons.isEmpty(), !c.row.flagged);
    }
}

TEST(EventPanelContent, RefreshIntervalAndMarkers)
{
    const Date start = localDate(2026, 3, 10, 9, 0);
    // Open rows redraw every second and ended rows hourly, and network hours follow the same rule.
    EXPECT_EQ(refreshIntervalSeconds(sensorRow("a", start, std::nullopt)), 1);
    EXPECT_EQ(refreshIntervalSeconds(sensorRow("a", start, start + 60)), 3600);
    EXPECT_EQ(refreshIntervalSeconds(networkRow(1, 1, true)), 1);
    EXPECT_EQ(refreshIntervalSeconds(networkRow(1, 1, false)), 3600);

    const EventStamp done{QStringLiteral("Mic on"), QStringLiteral("9:00 am"), QString(), false};
    EventStamp going = done;
    going.live = true;
    // Index 0 is always first, live or not. Only a later live stamp gets the live marker.
    EXPECT_EQ(stampMarker(0, going), StampMarker::first);
    EXPECT_EQ(stampMarker(0, done), StampMarker::first);
    EXPECT_EQ(stampMarker(1, going), StampMarker::live);
    EXPECT_EQ(stampMarker(2, done), StampMarker::plain);

    // A live row's tags are its sensors in order, and it says so.
    TimelineRow both = sensorRow("a", start, std::nullopt, false, Sensor::camera);
    both.sensors.insert(Sensor::mic);
    const EventPanelContent content = eventPanelContent(both, {}, {}, start + 5, usCalendar());
    EXPECT_EQ(content.tags, (QStringList{QStringLiteral("mic"), QStringLiteral("camera")}));
    EXPECT_TRUE(content.live);
    EXPECT_TRUE(content.stamps.last().live);
}

} // namespace

// Under Arabic, each composed line keeps its English words in order. Every localized part is
// wrapped by isolate(), so the line as a whole is not right to left.
TEST(EventPanelContent, UnderArabicEveryComposedLineKeepsItsEnglishOrder)
{
    const Calendar ar = arabicCalendar();
    const auto time = [&](Date date) { return timeText(date, false, ar); };
    const Date nextDay = Hour + 86400;

    // An upload in a running hour; an ended hour seen the next day; a mic use
    // on a Mac locked since the evening before, at an odd hour.
    const EventPanelContent running =
        eventPanelContent(networkRow(3 * MB, 2 * MB, true, {upload(150 * MB)}, 9),
                          {{QStringLiteral("a.example.com"), 10, 3'500'000}}, {}, Hour + 1800, ar);
    // Seen the next day, the ended hour carries a day note.
    const EventPanelContent ended = eventPanelContent(networkRow(3 * MB, 2 * MB), {}, {}, nextDay, ar);
    TimelineRow mic = sensorRow("org.example.app", Hour, Hour + 60, true);
    mic.context = MacContext::locked;
    mic.sessions.first().context = MacContext::locked;
    mic.sessions.first().reasons = {FlagReason::oddHour};
    // evening is 22:00 on the day before Hour (14:00 − 16 h). That is the start of the locked
    // span.
    const Date evening = Hour - 16 * 3600;
    const EventPanelContent locked =
        eventPanelContent(mic, {}, {{MacState::locked, evening, std::nullopt}}, Hour + 120, ar);

    // Sizes are checked first so that the indexing in the table below stays in range.
    ASSERT_EQ(running.stamps.size(), 2);
    ASSERT_EQ(ended.stamps.size(), 1);
    ASSERT_EQ(running.hosts.size(), 1);
    ASSERT_EQ(locked.facts.size(), 1);
    ASSERT_EQ(locked.reasons.size(), 1);
    const struct
    {
        const char *what;
        QString line;
        QString expected;
    } cases[] = {
        {"till the end of the hour", running.stamps[1].note, QStringLiteral("till ") + isolate(time(Hour + 3600))},
        // Both ends after noon: the day period once, at the end.
        {"the hour", ended.stamps[0].time,
         isolate(time(Hour).section(u' ', 0, 0)) + QStringLiteral(" \u2013 ") + isolate(time(Hour + 3600))},
        {"the hour's day", ended.stamps[0].note, isolate(dayText(Hour, ar))},
        {"a server's amount", running.hosts[0].amount, isolate(bytesText(3'500'000, ar)) + QStringLiteral(" sent")},
        {"more servers", running.moreServers,
         QStringLiteral("and ") + isolate(decimalText(4, 0, ar)) + QStringLiteral(" more")},
        {"Mac was", locked.facts[0].value,
         QStringLiteral("Locked since ") + isolate(weekdayText(evening, ar) + u' ' + time(evening))},
        {"why it got Busted", locked.reasons[0],
         mic.name + QStringLiteral(" has never used the mic at ") + isolate(hourOfDayText(Hour, ar))
             + QStringLiteral(" before.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, c.expected);
        // The line as a whole must not be taken as right to left, even though its isolated parts
        // can be.
        EXPECT_FALSE(c.line.isRightToLeft());
    }
    // The bare Arabic time does read right to left, so the checks above are not passing for lack
    // of Arabic text.
    EXPECT_TRUE(readsRightToLeft(time(Hour)));
}
