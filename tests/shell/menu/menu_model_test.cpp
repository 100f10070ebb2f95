// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/test_calendars.h"
#include "shell/menu/menu_fixture.h"
#include "shell/menu/menu_model.h"

namespace {

class MenuModelTest : public MenuFixture
{
protected:
    // Talk is installed first so that the attribution "mic:org.example.Talk" resolves to the name
    // Talk, as in "Talk's got your mic"; the model is built last because it holds the monitor by
    // reference.
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_workspace.install(QStringLiteral("org.example.Talk"), QStringLiteral("/usr/share/applications/talk.desktop"),
                            QStringLiteral("Talk"));
        makeMonitor(true);
        m_model = std::make_unique<MenuModel>(*m_monitor, m_windows, m_defaults, m_clock, m_calendar);
    }

    // Reads the duration line that the live list shows for a row, the text a delegate would
    // display.
    QString liveDuration(int row) const
    {
        return m_model->live()->data(m_model->live()->index(row), LiveAppList::DurationTextRole).toString();
    }

    // Held by pointer so that it can be built in SetUp once the monitor exists.
    std::unique_ptr<MenuModel> m_model;
};

// With nothing attributed and no use today, every text is in its resting state, and the network
// tile shows a dash because network watch is off.
TEST_F(MenuModelTest, QuietAtFirst)
{
    EXPECT_EQ(m_model->liveCountText(), QStringLiteral("All quiet right now"));
    EXPECT_EQ(m_model->statusText(), QStringLiteral("Zero snoops today. Nice."));
    EXPECT_FALSE(m_model->hasLive());
    EXPECT_FALSE(m_model->showsBustedCard());
    EXPECT_EQ(m_model->micTileValue(), QStringLiteral("0"));
    EXPECT_EQ(m_model->networkTileValue(), QStringLiteral("–"));
    EXPECT_EQ(m_model->networkTileHint(), QStringLiteral("Network watch is off"));
    EXPECT_EQ(m_model->hushTitle(), QStringLiteral("Hush for 1 hour"));
}

TEST_F(MenuModelTest, FollowsTheLiveAppsAndTheirMinutes)
{
    int changes = 0;
    // Counted with at least one rather than exactly one, because a single attribution may emit the
    // signal more than once.
    QObject::connect(m_model.get(), &MenuModel::stateChanged, [&] { ++changes; });
    m_audio.running = true;
    const Date start = m_clock.time;
    attribute({QStringLiteral("mic:org.example.Talk")});
    EXPECT_GE(changes, 1);
    EXPECT_EQ(m_model->liveCountText(), QStringLiteral("1 app tapping right now"));
    EXPECT_EQ(m_model->statusText(), QStringLiteral("Talk's got your mic. Eyes on."));
    EXPECT_EQ(m_model->micTileValue(), QStringLiteral("1"));
    ASSERT_EQ(m_model->live()->rowCount(), 1);
    EXPECT_EQ(m_model->live()->data(m_model->live()->index(0), LiveAppList::SensorsRole).toStringList(),
              QStringList{QStringLiteral("mic")});
    EXPECT_EQ(liveDuration(0), QStringLiteral("Just started"));

    // 65 minutes after the start gives 1 hour and 5 minutes; liveTick refreshes the duration
    // without any new attribution.
    m_clock.time = start + 65 * 60;
    m_model->liveTick();
    EXPECT_EQ(liveDuration(0), QStringLiteral("1 hr 5 min and counting"));
    // The clock set back before the start.
    m_clock.time = start - 300;
    m_model->liveTick();
    EXPECT_EQ(liveDuration(0), QStringLiteral("Just started"));

    // Once the mic stops and a tick passes, Talk leaves the live list. Today's mic count is no
    // longer zero, so the status changes from "Zero snoops" to "Eyes still on".
    m_audio.running = false;
    probe().tick(start + 70 * 60);
    EXPECT_FALSE(m_model->hasLive());
    EXPECT_EQ(m_model->statusText(), QStringLiteral("No mic, no camera. Eyes still on."));
}

TEST_F(MenuModelTest, LiveRowsComeAndGoOneByOne)
{
    m_workspace.install(QStringLiteral("org.example.Meet"), QStringLiteral("/usr/share/applications/meet.desktop"),
                        QStringLiteral("Meet"));
    m_audio.running = true;
    attribute({QStringLiteral("mic:org.example.Talk")});
    ASSERT_EQ(m_model->live()->rowCount(), 1);
    // Tracks Talk's row across later changes, to show that it is moved or kept rather than
    // rebuilt.
    const QPersistentModelIndex talk(m_model->live()->index(0));
    // The spies are attached after the first row exists, so they count only the changes that
    // follow.
    QSignalSpy reset(m_model->live(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_model->live(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_model->live(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(m_model->live(), &QAbstractItemModel::dataChanged);

    m_camera.running = true;
    // Meet joins 30 seconds later. Talk is then at 30 seconds, still under a minute, so its text
    // is unchanged and no dataChanged is expected.
    m_clock.advance(30);
    attribute({QStringLiteral("mic:org.example.Talk"), QStringLiteral("cam:org.example.Meet")});
    ASSERT_EQ(m_model->live()->rowCount(), 2);
    EXPECT_EQ(inserted.size(), 1);
    // Talk's row, and so its delegate, stays; its line still reads the same.
    EXPECT_TRUE(talk.isValid());
    EXPECT_EQ(talk.row(), 0);
    EXPECT_EQ(changed.size(), 0);

    m_audio.running = false;
    // After 90 more seconds Meet has run 90 seconds, which floors to 1 minute. Talk, at 120
    // seconds, has gone by then, so exactly one row changes and one is removed, and the model is
    // never reset.
    m_clock.advance(90);
    attribute({QStringLiteral("cam:org.example.Meet")});
    probe().tick(m_clock.time);
    ASSERT_EQ(m_model->live()->rowCount(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(m_model->live()->data(m_model->live()->index(0), LiveAppList::BundleIDRole).toString(),
              QStringLiteral("org.example.Meet"));
    // Meet's line moved on to its first minute, once.
    EXPECT_EQ(liveDuration(0), QStringLiteral("1 min and counting"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
}

// The Mac is away from 23:00 to 07:00 with two flagged uses, so the card counts 2. The subtitle
// names the unknown app before Talk.
TEST_F(MenuModelTest, BustedCardComesAndGoesWithTheAwayList)
{
    lockAt(local(2026, 3, 10, 23, 0));
    flaggedUse(QStringLiteral("org.example.Talk"), QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 10, 23, 10),
               local(2026, 3, 10, 23, 20));
    flaggedUse(QStringLiteral("?"), QStringLiteral("Unknown app"), Sensor::camera, local(2026, 3, 11, 4, 30),
               local(2026, 3, 11, 4, 31));
    unlockAt(local(2026, 3, 11, 7, 0));
    EXPECT_TRUE(m_model->showsBustedCard());
    EXPECT_TRUE(m_model->bustedOvernight());
    EXPECT_EQ(m_model->bustedTitle(), QStringLiteral("Busted overnight: 2"));
    EXPECT_EQ(m_model->bustedSubtitle(), QStringLiteral("An unknown app and Talk have some explaining to do"));

    // Each request passes through the window actions and is recorded in the order made.
    m_model->openAway();
    m_model->openTimeline();
    m_model->openSettings();
    m_model->quit();
    EXPECT_EQ(m_windows.asked,
              (QStringList{QStringLiteral("open:away"), QStringLiteral("open:timeline"),
                           QStringLiteral("open:settings"), QStringLiteral("quit")}));

    // A slide ruling on Talk's mic drops the count from 2 to 1; a watch ruling on the unknown
    // camera clears the last entry. Either stance takes an entry off the card.
    m_monitor->setRuling(QStringLiteral("org.example.Talk"), Sensor::mic, Stance::slide);
    EXPECT_EQ(m_model->bustedTitle(), QStringLiteral("Busted overnight: 1"));
    m_monitor->setRuling(QStringLiteral("?"), Sensor::camera, Stance::watch);
    EXPECT_FALSE(m_model->showsBustedCard());
}

TEST_F(MenuModelTest, HushLastsAnHourAndEndsAtTheNextMinute)
{
    const QString key = QStringLiteral("hushedUntil");
    // Pressing at 14:00:30 stores 14:00:30 plus 3600 seconds, which is 15:00:30. The title shows
    // the hour and minute, 3:00, with a no-break space before "pm".
    m_clock.time = local(2026, 3, 10, 14, 0, 30);
    m_model->toggleHush();
    EXPECT_EQ(m_defaults.real(key), local(2026, 3, 10, 15, 0, 30));
    EXPECT_TRUE(m_model->hushed());
    EXPECT_EQ(m_model->hushTitle(), QStringLiteral("Hushed till 3:00\u00A0pm"));
    EXPECT_EQ(m_model->hushHint(), QStringLiteral("Turns notifications back on"));

    // Past the end, the button reads hushed until the next whole minute;
    // a press then ends the hush.
    m_clock.time = local(2026, 3, 10, 15, 0, 45);
    EXPECT_TRUE(m_model->hushed());
    // At 15:00:45 the stored end has passed, yet the hush still reads as on; the minute tick at
    // 15:01 is what ends it.
    m_clock.time = local(2026, 3, 10, 15, 1);
    m_model->minuteTick();
    EXPECT_FALSE(m_model->hushed());
    EXPECT_EQ(m_model->hushTitle(), QStringLiteral("Hush for 1 hour"));

    // Pressing while hushed stores 0.
    m_model->toggleHush();
    EXPECT_TRUE(m_model->hushed());
    m_model->toggleHush();
    EXPECT_EQ(m_defaults.real(key), 0);
    EXPECT_FALSE(m_model->hushed());
}

// The hush is read from the defaults when a model is built: an end 600 seconds ahead still holds,
// and one 600 seconds past does not.
TEST_F(MenuModelTest, AHushFromBeforeStillHoldsAndAPastOneDoesNot)
{
    const QString key = QStringLiteral("hushedUntil");
    m_defaults.setValue(key, m_clock.time + 600);
    MenuModel again(*m_monitor, m_windows, m_defaults, m_clock, m_calendar);
    EXPECT_TRUE(again.hushed());

    m_defaults.setValue(key, m_clock.time - 600);
    MenuModel past(*m_monitor, m_windows, m_defaults, m_clock, m_calendar);
    EXPECT_FALSE(past.hushed());
    // A press after a past hush starts a full hour from now; it does not extend the old end.
    past.toggleHush();
    EXPECT_EQ(m_defaults.real(key), m_clock.time + 3600);
}

} // namespace
