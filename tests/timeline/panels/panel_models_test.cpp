// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>

#include "timeline/model/timeline_row.h"
#include "timeline/model/timeline_texts.h"
#include "timeline/panels/event_panel_model.h"
#include "timeline/panels/profile_panel_model.h"
#include "timeline/panels/panel_fixture.h"

namespace {

using PanelModels = PanelFixture;

// A list's rows as the views see them, one value per role.
QList<QVariantList> rowValues(const VariantListModel *list)
{
    QList<QVariantList> values;
    // Each item's values are copied in role order, giving one list per row.
    for (const VariantListModel::Item &item : list->items())
        values.append(item.values);
    return values;
}

TEST_F(PanelModels, AnEventPanelAnswersEveryWaitingSensorAndFollowsTheReloadedRow)
{
    const Date start = m_clock.time - 3600;
    // Idle begins 20 minutes before the uses and ends 5 minutes into them.
    const std::optional<qint64> idle = m_store->openMacState(MacState::idle, start - 1200);
    m_store->closeMacState(*idle, start + 300);
    pastUse(App, Sensor::mic, start, start + 300, QStringLiteral("locked_or_idle"), MacContext::idle);
    // The camera starts 2 s after the mic and both run while idle. They merge into the single row
    // asserted below.
    pastUse(App, Sensor::camera, start + 2, start + 290, QStringLiteral("locked_or_idle"), MacContext::idle);
    const QList<TimelineRow> rows = sessionRows();
    ASSERT_EQ(rows.size(), 1);

    EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
    // The spy exists before setRow, so the load it starts cannot be missed.
    QSignalSpy loaded(&model, &EventPanelModel::loaded);
    model.setRow(rows.first());
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(model.loadedStates(), macStates());
    EXPECT_EQ(model.kindTitle(), QStringLiteral("Mic and camera"));
    EXPECT_EQ(model.answers(), Answers::State::Buttons);
    EXPECT_EQ(model.explanation(),
              QStringLiteral("Answers all of org.example.app\u2019s Busted mic and camera sessions."));
    EXPECT_EQ(rowValues(model.facts()).first().at(1).toString(),
              macStateLabel(MacContext::idle, start, macStates(), m_clock.time, m_calendar));
    // The label adds the idle span's start time, which the fixture clock puts at 1:10.
    EXPECT_TRUE(rowValues(model.facts()).first().at(1).toString().startsWith(QStringLiteral("Idle since 1:10")));
    // The row has ended, so refreshes are hourly, given in milliseconds.
    EXPECT_EQ(model.refreshInterval(), 3600 * 1000);

    // keepAnEye marks every event of both sensors reviewed and writes one watch ruling per sensor.
    model.keepAnEye();
    for (const EventRow &row : events())
        EXPECT_EQ(row.reviewed, 1) << row.kind.toStdString();
    EXPECT_EQ(m_store->allRulings(),
              (QList<Ruling>{{App, App, Sensor::camera, Stance::watch}, {App, App, Sensor::mic, Stance::watch}}));
    // The revision bumps, once per sensor; one load follows them.
    ASSERT_TRUE(loaded.wait(5000));

    const QList<TimelineRow> reloaded = sessionRows();
    ASSERT_EQ(reloaded.size(), 1);
    // The reloaded row keeps its id. Setting it updates the answers at once and keeps the loaded
    // Mac states.
    EXPECT_EQ(reloaded.first().id(), rows.first().id());
    model.setRow(reloaded.first());
    EXPECT_EQ(model.answers(), Answers::State::Answered);
    EXPECT_EQ(model.loadedStates(), macStates());

    model.close();
    EXPECT_EQ(m_actions.closes, 1);
}

TEST_F(PanelModels, AnEventPanelReadsTheServersOfItsHourAndStartsOverForAnotherRow)
{
    const Date hour = local(2026, 3, 10, 13, 0);
    const std::optional<qint64> app = m_store->appID(App, App, hour);
    for (int i = 0; i < 7; ++i) {
        // Host i receives 1000·i bytes and sends (i + 1) MB. host6 sends the most, at 7 MB.
        m_store->addNetUsage(*app, QStringLiteral("host%1.example.com").arg(i), hour, 1000 * i, (i + 1) * MB);
    }
    m_store->insertUploadEvent(*app, hour + 60, hour + 120, MacContext::locked, FlagReason::bigUpload, 7 * MB,
                               QStringLiteral("host6.example.com"));
    const QList<TimelineRow> rows = netRows();
    ASSERT_EQ(rows.size(), 1);

    EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
    model.setRow(rows.first());
    ASSERT_TRUE(loadOf(model));
    // All seven hosts load, five are shown, and seven less five gives "and 2 more".
    ASSERT_EQ(model.loadedHosts().size(), 7);
    EXPECT_TRUE(model.showServers());
    EXPECT_EQ(model.hostLines()->count(), 5);
    EXPECT_EQ(rowValues(model.hostLines()).first(),
              (QVariantList{QStringLiteral("host6.example.com"), QStringLiteral("7 MB sent")}));
    EXPECT_EQ(model.moreServers(), QStringLiteral("and 2 more"));
    // The big text is the flagged upload's 7 MB, not the hour's total.
    EXPECT_EQ(model.bigText(), QStringLiteral("7 MB"));
    EXPECT_EQ(model.explanation(), QStringLiteral("Answers all of org.example.app\u2019s Busted uploads."));

    // Another row: nothing of the last one's load stays.
    pastUse(App, Sensor::mic, hour, hour + 60);
    // The new row clears the previous load's hosts at once, before its own load arrives.
    model.setRow(sessionRows().first());
    EXPECT_TRUE(model.loadedHosts().isEmpty());
    EXPECT_FALSE(model.showServers());
    ASSERT_TRUE(loadOf(model));
    EXPECT_TRUE(model.loadedHosts().isEmpty());
    // The mic use carries no flag, so there is nothing to answer.
    EXPECT_EQ(model.answers(), Answers::State::None);

    model.setRow(rows.first());
    ASSERT_TRUE(loadOf(model));
    model.letItSlide();
    // letItSlide on the network row writes a single slide ruling for the network sensor.
    EXPECT_EQ(m_store->allRulings(), (QList<Ruling>{{App, App, Sensor::network, Stance::slide}}));
}

TEST_F(PanelModels, AnEventPanelRedrawsEverySecondWhileLiveAndHourlyOnceEnded)
{
    const Date start = m_clock.time - 30;
    // A mic row opened 30 s ago with one open session.
    TimelineRow row{App,
                    App,
                    {Sensor::mic},
                    start,
                    std::nullopt,
                    MacContext::active,
                    false,
                    std::nullopt,
                    {EventRecord{App, App, Sensor::mic, start, std::nullopt, MacContext::active, {}, 0, {}, false}}};
    EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
    model.setRow(row);
    EXPECT_EQ(model.refreshInterval(), 1000);
    EXPECT_EQ(model.caption(), QStringLiteral("on the mic so far"));
    const QString before = model.bigText();
    // Advancing the clock by 1 s must bring a redraw from the one-second timer within 3 s.
    m_clock.advance(1);
    QSignalSpy redrawn(&model, &EventPanelModel::contentChanged);
    ASSERT_TRUE(redrawn.wait(3000));
    EXPECT_NE(model.bigText(), before);

    // Ending both the row and its session switches to hourly refreshes and the past-tense caption.
    row.end = m_clock.time;
    row.sessions.first().end = row.end;
    model.setRow(row);
    EXPECT_EQ(model.refreshInterval(), 3600 * 1000);
    EXPECT_EQ(model.caption(), QStringLiteral("on the mic"));
    EXPECT_FALSE(model.live());
}

TEST_F(PanelModels, AProfileWithAFlagShowsItsStoryAndItsRow)
{
    const Date start = m_clock.time - 7200;
    pastUse(App, Sensor::camera, start, start + 60, QStringLiteral("odd_hour"));
    pastUse(App, Sensor::mic, start + 600, start + 660, QStringLiteral("first_time"));
    // The plain mic use starts 3 s after the flagged one ends. The two chain into one row of two
    // sessions, as checked below.
    pastUse(App, Sensor::mic, start + 663, start + 700);
    // These are the rows the actions hand back when the profile asks to show one.
    m_actions.rows = sessionRows();

    ProfilePanelModel model(*m_monitor, *m_reader, m_defaults, m_clock, m_calendar, m_actions);
    model.setBundleID(App);
    ASSERT_TRUE(loadOf(model));
    ASSERT_TRUE(model.hasProfile());
    EXPECT_EQ(model.name(), App);
    // The last use ended at now − 6500 s, which is about 1 h 48 min, shown as "1 hr ago".
    EXPECT_EQ(model.presence(), QStringLiteral("Last seen 1 hr ago"));
    EXPECT_EQ(rowValues(model.tiles()),
              (QList<QVariantList>{{QStringLiteral("1"), QStringLiteral("mic this month")},
                                   {QStringLiteral("1"), QStringLiteral("camera")},
                                   {QStringLiteral("\u2013"), QStringLiteral("servers it talks to")},
                                   {QStringLiteral("\u2013"), QStringLiteral("sent this week")}}));
    ASSERT_TRUE(model.hasFlag());
    // Of the two flags, the mic's is the one the profile shows.
    EXPECT_EQ(model.profile()->flag->sensor, Sensor::mic);
    const Story told = story(*model.profile()->flag, App, m_clock.time, m_calendar);
    EXPECT_EQ(model.flagHeadline(), told.headline);
    EXPECT_EQ(model.flagSentence(), told.sentence);
    ASSERT_TRUE(model.canShowFlagRow());
    model.seeWhatHappened();
    ASSERT_EQ(m_actions.shown.size(), 1);
    // The shown row is the merged mic row starting at start + 600.
    EXPECT_EQ(m_actions.shown.first().start, start + 600);
    EXPECT_EQ(m_actions.shown.first().sessions.size(), 2);

    // Sliding the mic leaves the camera's event waiting: its story follows.
    model.letItSlide();
    ASSERT_TRUE(loadOf(model));
    ASSERT_TRUE(model.hasFlag());
    EXPECT_EQ(model.profile()->flag->sensor, Sensor::camera);
    EXPECT_EQ(m_store->allRulings(), (QList<Ruling>{{App, App, Sensor::mic, Stance::slide}}));
    m_actions.rows.clear();
    // With no rows left to show, the flag's row cannot be opened.
    model.rowsChanged();
    EXPECT_FALSE(model.canShowFlagRow());

    model.keepAnEye();
    ASSERT_TRUE(loadOf(model));
    EXPECT_FALSE(model.hasFlag());
}

TEST_F(PanelModels, AProfileKeepsTheLastAppUntilTheNextOneLoads)
{
    const Date start = m_clock.time - 600;
    pastUse(App, Sensor::mic, start, start + 60);
    ProfilePanelModel model(*m_monitor, *m_reader, m_defaults, m_clock, m_calendar, m_actions);
    model.setBundleID(App);
    ASSERT_TRUE(loadOf(model));
    EXPECT_FALSE(model.hasFlag());
    // The use ended 540 s ago, which reads as "9 min ago".
    EXPECT_EQ(model.presence(), QStringLiteral("Last seen 9 min ago"));
    m_clock.advance(3600);
    // Presence is recomputed from the clock without a new load.
    model.refreshPresence();
    EXPECT_EQ(model.presence(), QStringLiteral("Last seen 1 hr ago"));

    model.setBundleID(QStringLiteral("org.example.unknown"));
    // The old name stays until the unknown app's load completes.
    EXPECT_EQ(model.name(), App);
    ASSERT_TRUE(loadOf(model));
    EXPECT_FALSE(model.hasProfile());
    EXPECT_TRUE(rowValues(model.tiles()).isEmpty());
}

} // namespace

TEST_F(PanelModels, APanelWithoutAZoneTakesTheSystemsZoneAtEachLoad)
{
    // The fixture's zone, back for whatever runs next.
    const auto backHome = qScopeGuard([] { qputenv("TZ", "Europe/Helsinki"); });
    const Date start = m_clock.time - 3600;
    pastUse(App, Sensor::mic, start, start + 300, QStringLiteral("locked_or_idle"), MacContext::idle);
    const QList<TimelineRow> rows = sessionRows();
    ASSERT_EQ(rows.size(), 1);
    auto contentIn = [&](const char *zone) {
        return eventPanelContent(rows.first(), {}, {}, m_clock.time,
                                 Calendar(QString::fromLatin1(zone), QStringLiteral("en_US")));
    };
    // The two zones must give different stamps, or the checks below would pass trivially.
    ASSERT_NE(contentIn("Europe/Helsinki").stamps, contentIn("Asia/Tokyo").stamps);

    qputenv("TZ", "Europe/Helsinki");
    // An empty zone name makes the panel take the zone from TZ at each load.
    EventPanelModel model(*m_monitor, *m_reader, m_clock, Calendar(QString(), QStringLiteral("en_US")), m_actions);
    model.setRow(rows.first());
    ASSERT_TRUE(loadOf(model));
    EXPECT_EQ(model.content().stamps, contentIn("Europe/Helsinki").stamps);

    // The laptop lands in Tokyo: the next load shows Tokyo's times.
    qputenv("TZ", "Asia/Tokyo");
    // A ruling change on an unrelated name triggers a load, and that load reads TZ again.
    m_monitor->forgetRuling(QStringLiteral("nobody"), Sensor::mic);
    ASSERT_TRUE(loadOf(model));
    EXPECT_EQ(model.content().stamps, contentIn("Asia/Tokyo").stamps);
}
