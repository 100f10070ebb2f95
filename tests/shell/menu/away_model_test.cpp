// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "shell/menu/away_model.h"
#include "shell/menu/menu_fixture.h"
#include "support/event_loop.h"
#include "support/store_probe.h"

namespace {

const QString Talk = QStringLiteral("org.example.Talk");
const QString Cam = QStringLiteral("org.example.Cam");

// Builds on MenuFixture, which supplies the store, monitor, window recorder, clock and calendar
// that makeModel hands to AwayModel.
class AwayModelTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The monitor has to exist before any scenario helper records a use and before makeModel,
        // which dereferences m_monitor.
        makeMonitor(true);
    }

    // A night away: Talk on the mic twice and on the camera once, Cam on the camera.
    void nightAway()
    {
        // Quiet and Hush are known well before the lock and have no flagged use, so they are the
        // two apps the quiet footer counts.
        knownApp(QStringLiteral("org.example.Quiet"), local(2026, 3, 1, 9, 0));
        knownApp(QStringLiteral("org.example.Hush"), local(2026, 3, 1, 9, 0));
        // All four uses fall between this 23:00 lock and the 7:10 unlock, so the tests see a
        // single away period.
        lockAt(local(2026, 3, 10, 23, 0));
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 11, 1, 0), local(2026, 3, 11, 1, 5));
        // From 2:14 to 3:19 is Talk's newest mic use, so its card's meta line reads 2:14 am, 1
        // hour 5 minutes and 1 more time.
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 11, 2, 14), local(2026, 3, 11, 3, 19));
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::camera, local(2026, 3, 11, 2, 0), local(2026, 3, 11, 2, 1));
        // Five seconds with lockedOrIdle and firstTime make Cam's story the brief "never done that
        // before" one. At 4:00 it is the newest start, so Cam's card comes first.
        flaggedUse(Cam, QStringLiteral("Cam"), Sensor::camera, local(2026, 3, 11, 4, 0), local(2026, 3, 11, 4, 0, 5),
                   {FlagReason::lockedOrIdle, FlagReason::firstTime});
        unlockAt(local(2026, 3, 11, 7, 10));
    }

    // Thirty apps on the mic and on the camera while the Mac was locked:
    // sixty cards.
    void sixtyGroups()
    {
        lockAt(local(2026, 3, 10, 23, 0));
        for (int app = 0; app < 30; ++app) {
            const QString id = QStringLiteral("org.example.App%1").arg(app);
            // Each app starts 60 seconds after the one before, so App3 begins at 1:03. Its camera
            // use runs from 30 to 40 seconds after that start.
            const Date start = local(2026, 3, 11, 1, 0) + app * 60;
            flaggedUse(id, QStringLiteral("App %1").arg(app), Sensor::mic, start, start + 10);
            flaggedUse(id, QStringLiteral("App %1").arg(app), Sensor::camera, start + 30, start + 40);
        }
        unlockAt(local(2026, 3, 11, 7, 10));
    }

    // Every way the card list can tell its views about a change.
    struct ListSpies
    {
        // Attaches one QSignalSpy to each change signal, so a test can tell a reset, row-level
        // changes or complete silence apart.
        explicit ListSpies(QAbstractItemModel *list)
            : reset(list, &QAbstractItemModel::modelReset)
            , inserted(list, &QAbstractItemModel::rowsInserted)
            , removed(list, &QAbstractItemModel::rowsRemoved)
            , moved(list, &QAbstractItemModel::rowsMoved)
            , changed(list, &QAbstractItemModel::dataChanged)
        {
        }
        // Sums every kind of notification. Zero means the views were told nothing at all.
        int total() const
        {
            return int(reset.size() + inserted.size() + removed.size() + moved.size() + changed.size());
        }

        QSignalSpy reset;
        QSignalSpy inserted;
        QSignalSpy removed;
        QSignalSpy moved;
        QSignalSpy changed;
    };

    // Reads one role from every card row, in row order and as text, so whole columns compare in
    // one expectation.
    QStringList column(int role) const
    {
        QStringList values;
        for (int row = 0; row < m_model->groups()->rowCount(); ++row)
            values << m_model->groups()->data(m_model->groups()->index(row), role).toString();
        return values;
    }

    // Returns one row per answer as bundle id, sensor kind and stance. It is sorted by bundle id,
    // then kind, so Cam camera, Talk camera and Talk mic always come in that order.
    QList<QVariantList> rulings()
    {
        return StoreProbe::rows(*m_store,
                                QStringLiteral("SELECT apps.bundle_id, app_rules.kind, app_rules.stance FROM "
                                               "app_rules JOIN apps ON apps.id = app_rules.app_id ORDER BY "
                                               "apps.bundle_id, app_rules.kind"));
    }

    // The store may be null. Tests build the model only after the scenario, so it starts from what
    // is already recorded.
    void makeModel(Store *store)
    {
        m_model = std::make_unique<AwayModel>(*m_monitor, store, m_windows, m_clock, m_calendar);
    }

    // Each call to makeModel replaces this model.
    std::unique_ptr<AwayModel> m_model;
};

TEST_F(AwayModelTest, ShowsTheGroupsThePeriodAndTheQuietApps)
{
    nightAway();
    makeModel(m_store.get());
    // Cards come newest first: Cam at 4:00, then Talk mic (newest 2:14), then Talk camera (2:00).
    EXPECT_EQ(column(IncidentGroupList::KeyRole),
              (QStringList{QStringLiteral("org.example.Cam camera"), QStringLiteral("org.example.Talk mic"),
                           QStringLiteral("org.example.Talk camera")}));
    // There are three cards but two apps, because Talk's mic and camera cards count as one app.
    EXPECT_EQ(m_model->titleCountLine(), QStringLiteral("2 apps got"));
    // Three cards are under the four that showsLetThemAllSlide needs.
    EXPECT_FALSE(m_model->showsLetThemAllSlide());
    // Nothing loaded before the window shows.
    EXPECT_EQ(m_model->subtitle(), QStringLiteral(" "));
    EXPECT_FALSE(m_model->showsQuiet());

    // Showing the window is what loads the period, the quiet count and the per-card texts.
    m_model->setShown(true);
    EXPECT_EQ(m_model->subtitle(), QStringLiteral("11:00\u00A0pm to 7:10\u00A0am · Mac locked the whole time"));
    EXPECT_EQ(m_model->quiet(), 2);
    EXPECT_EQ(m_model->quietText(), QStringLiteral("Everyone else behaved. 2 apps stayed quiet all night."));
    EXPECT_EQ(column(IncidentGroupList::MetaLineRole)[1],
              QStringLiteral("2:14\u00A0am · 1 hour 5 minutes · 1 more time"));
    EXPECT_EQ(
        column(IncidentGroupList::StoryRole)[0],
        QStringLiteral("Switched the camera on for a few seconds, then off again. It has never done that before."));
    EXPECT_EQ(column(IncidentGroupList::KeepAnEyeHintRole)[0],
              QStringLiteral("Get a notification whenever Cam uses the camera"));
    // With cards to show, no close is requested.
    EXPECT_TRUE(m_windows.asked.isEmpty());
}

TEST_F(AwayModelTest, AnswersWriteRulingsAndTheLastOneClosesTheWindow)
{
    nightAway();
    makeModel(m_store.get());
    m_model->setShown(true);
    // Taken after showing, so the later check sees only the revision bump caused by the answer.
    const qint64 revision = m_monitor->revision();

    // In the order above, row 1 is Talk on the mic.
    m_model->keepAnEye(1); // Talk on the mic
    EXPECT_EQ(rulings(), (QList<QVariantList>{{Talk, QStringLiteral("mic"), QStringLiteral("watch")}}));
    EXPECT_EQ(column(IncidentGroupList::KeyRole),
              (QStringList{QStringLiteral("org.example.Cam camera"), QStringLiteral("org.example.Talk camera")}));
    EXPECT_GT(m_monitor->revision(), revision);
    // The period follows the incidents that are left.
    EXPECT_EQ(m_model->subtitle(), QStringLiteral("11:00\u00A0pm to 7:10\u00A0am · Mac locked the whole time"));
    // Answering marks both of the group's mic events as reviewed.
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM events WHERE reviewed = 1")), 2);

    // The rows are now Cam camera and Talk camera. Row 0 answers Cam, and Talk camera then moves
    // up to row 0 for the second call.
    m_model->letItSlide(0);
    // The window stays open while any card is left.
    EXPECT_TRUE(m_windows.asked.isEmpty());
    m_model->letItSlide(0);
    EXPECT_EQ(rulings(),
              (QList<QVariantList>{{Cam, QStringLiteral("camera"), QStringLiteral("slide")},
                                   {Talk, QStringLiteral("camera"), QStringLiteral("slide")},
                                   {Talk, QStringLiteral("mic"), QStringLiteral("watch")}}));
    EXPECT_EQ(m_model->groupCount(), 0);
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
    // A row that is gone answers nothing.
    m_model->letItSlide(0);
    EXPECT_EQ(rulings().size(), 3);
}

TEST_F(AwayModelTest, LetThemAllSlideFromFourGroups)
{
    nightAway();
    // A second lock from 22:00 to 1:00 holds Backup's upload. That adds a fourth card and a third
    // app.
    lockAt(local(2026, 3, 11, 22, 0));
    flaggedUpload(QStringLiteral("org.example.Backup"), QStringLiteral("Backup"), local(2026, 3, 11, 23, 0),
                  150'000'000, QStringLiteral("backup.example.net"));
    unlockAt(local(2026, 3, 12, 1, 0));
    makeModel(m_store.get());
    m_model->setShown(true);
    ASSERT_EQ(m_model->groupCount(), 4);
    EXPECT_TRUE(m_model->showsLetThemAllSlide());
    EXPECT_EQ(m_model->titleCountLine(), QStringLiteral("3 apps got"));
    // Two away periods hold incidents.
    EXPECT_TRUE(m_model->subtitle().endsWith(QStringLiteral(" · away 2 times"))) << m_model->subtitle().toStdString();

    m_model->letThemAllSlide();
    // The all-at-once answer is written asynchronously, as the next test shows with zero commits
    // right after the press, so the test polls for the rows.
    ASSERT_TRUE(waitUntil([&] { return rulings().size() == 4; }));
    for (const QVariantList &ruling : rulings())
        EXPECT_EQ(ruling[2], QStringLiteral("slide"));
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
}

TEST_F(AwayModelTest, LetThemAllSlideWritesEveryRulingOnceInOneTransaction)
{
    sixtyGroups();
    makeModel(m_store.get());
    m_model->setShown(true);
    // Thirty apps on two sensors give sixty cards.
    ASSERT_EQ(m_model->groupCount(), 60);
    const qint64 revision = m_monitor->revision();
    int awayChanges = 0;
    QObject::connect(m_monitor.get(), &SensorMonitor::awayChanged, [&] { ++awayChanges; });
    // Counts commits and rows per table from this point on, so only the writes of the answer-all
    // are measured.
    const StoreProbe::Writes &writes = StoreProbe::watchWrites(*m_store);

    m_model->letThemAllSlide();
    // The window goes before the write, and a second press meanwhile adds
    // nothing to it.
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
    // The close request goes out at once, while the store write is still pending.
    EXPECT_EQ(writes.commits, 0);
    // A press while the write is pending must not queue a second write.
    m_model->letThemAllSlide();
    ASSERT_TRUE(waitUntil([&] { return writes.commits > 0; }));
    processPendingEvents();
    EXPECT_EQ(writes.commits, 1);
    EXPECT_EQ(writes.rows.value(QStringLiteral("app_rules")), 60);
    // Each card holds one use, so sixty events are marked alongside the sixty rules.
    EXPECT_EQ(writes.rows.value(QStringLiteral("events")), 60);
    const QList<QVariantList> written = rulings();
    EXPECT_EQ(written.size(), 60);
    for (const QVariantList &ruling : written)
        EXPECT_EQ(ruling[2], QStringLiteral("slide"));
    // The window hears of it once, and closes.
    EXPECT_EQ(awayChanges, 1);
    EXPECT_EQ(m_monitor->revision(), revision + 1);
    EXPECT_EQ(m_model->groupCount(), 0);
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});

    // Pressed again once written: nothing more is written.
    m_model->letThemAllSlide();
    processPendingEvents();
    EXPECT_EQ(writes.commits, 1);
    EXPECT_EQ(writes.rows.value(QStringLiteral("app_rules")), 60);
    EXPECT_EQ(m_monitor->revision(), revision + 1);
}

TEST_F(AwayModelTest, HiddenItHoldsNoCardsAndCatchesUpWhenShown)
{
    nightAway();
    makeModel(m_store.get());
    m_model->setShown(true);
    ASSERT_EQ(m_model->groupCount(), 3);
    // A hidden model drops its cards instead of tracking them.
    m_model->setShown(false);
    EXPECT_EQ(m_model->groupCount(), 0);

    ListSpies list(m_model->groups());
    QSignalSpy groups(m_model.get(), &AwayModel::groupsChanged);
    QSignalSpy period(m_model.get(), &AwayModel::periodChanged);
    // Another night away, and an answer given elsewhere, while it is hidden.
    lockAt(local(2026, 3, 11, 22, 0));
    flaggedUse(QStringLiteral("org.example.Late"), QStringLiteral("Late"), Sensor::mic, local(2026, 3, 11, 23, 0),
               local(2026, 3, 11, 23, 30));
    unlockAt(local(2026, 3, 12, 7, 0));
    // Answering Cam's camera elsewhere removes its card before the model is shown again.
    m_monitor->setRuling(Cam, Sensor::camera, Stance::watch);
    // While hidden, neither the list nor the model emits anything.
    EXPECT_EQ(list.total(), 0);
    EXPECT_EQ(groups.size(), 0);
    EXPECT_EQ(period.size(), 0);

    m_model->setShown(true);
    // Late at 23:00 is now the newest card, and Cam is gone because it was answered.
    EXPECT_EQ(column(IncidentGroupList::KeyRole),
              (QStringList{QStringLiteral("org.example.Late mic"), QStringLiteral("org.example.Talk mic"),
                           QStringLiteral("org.example.Talk camera")}));
    // The first night and the Late night are two away periods.
    EXPECT_TRUE(m_model->subtitle().endsWith(QStringLiteral(" · away 2 times"))) << m_model->subtitle().toStdString();
}

TEST_F(AwayModelTest, ShownItChangesOnlyTheCardsThatChanged)
{
    nightAway();
    makeModel(m_store.get());
    m_model->setShown(true);
    ListSpies list(m_model->groups());

    // Cam on the camera once more: its card, the newest, gains a time.
    lockAt(local(2026, 3, 11, 22, 0));
    // Cam's card gains a newer use at 23:00 and stays in row 0, so only that row's dataChanged
    // fires.
    flaggedUse(Cam, QStringLiteral("Cam"), Sensor::camera, local(2026, 3, 11, 23, 0), local(2026, 3, 11, 23, 1));
    unlockAt(local(2026, 3, 12, 7, 0));
    EXPECT_EQ(list.reset.size(), 0);
    EXPECT_EQ(list.inserted.size() + list.removed.size() + list.moved.size(), 0);
    ASSERT_EQ(list.changed.size(), 1);
    EXPECT_EQ(list.changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(list.changed[0][1].value<QModelIndex>().row(), 0);
    // The newest use runs 23:00 to 23:01, and the earlier 4:00 use counts as 1 more time.
    EXPECT_EQ(column(IncidentGroupList::MetaLineRole)[0], QStringLiteral("11:00\u00A0pm · 1 minute · 1 more time"));

    // An answered card is one row gone.
    m_model->keepAnEye(1);
    EXPECT_EQ(list.reset.size(), 0);
    ASSERT_EQ(list.removed.size(), 1);
    // The rowsRemoved arguments are parent, first and last, so exactly row 1 goes.
    EXPECT_EQ(list.removed[0][1].toInt(), 1);
    EXPECT_EQ(list.removed[0][2].toInt(), 1);
    EXPECT_EQ(m_model->groupCount(), 2);
}

TEST_F(AwayModelTest, ClosesAtOnceWhenItOpensWithNothingToShow)
{
    // No scenario has run, so the model opens with nothing to show.
    makeModel(m_store.get());
    EXPECT_TRUE(m_windows.asked.isEmpty());
    m_model->setShown(true);
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
    // Closed by hand, reopened with incidents: it stays.
    m_model->setShown(false);
    nightAway();
    m_model->setShown(true);
    // Reopening with cards adds no second close request.
    EXPECT_EQ(m_windows.asked.size(), 1);
    EXPECT_EQ(m_model->groupCount(), 3);
}

TEST_F(AwayModelTest, WithoutAStoreThePeriodComesFromTheStartsAlone)
{
    // Without a store, the known apps and the lock and unlock are not available to the model.
    nightAway();
    makeModel(nullptr);
    m_model->setShown(true);
    // The span runs from the first start, 1:00, to the last start, 4:00, and it says idle rather
    // than locked.
    EXPECT_EQ(m_model->subtitle(), QStringLiteral("1:00 to 4:00\u00A0am · Mac idle the whole time"));
    // Without a store there are no known apps to count as quiet.
    EXPECT_EQ(m_model->quiet(), 0);
    EXPECT_FALSE(m_model->showsQuiet());
}

} // namespace
