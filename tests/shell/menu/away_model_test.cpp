// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "shell/menu/away_model.h"
#include "shell/menu/menu_fixture.h"
#include "support/store_probe.h"

namespace {

const QString Talk = QStringLiteral("org.example.Talk");
const QString Cam = QStringLiteral("org.example.Cam");

class AwayModelTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        makeMonitor(true);
    }

    // A night away: Talk on the mic twice and on the camera once, Cam on the camera.
    void nightAway()
    {
        knownApp(QStringLiteral("org.example.Quiet"), local(2026, 3, 1, 9, 0));
        knownApp(QStringLiteral("org.example.Hush"), local(2026, 3, 1, 9, 0));
        lockAt(local(2026, 3, 10, 23, 0));
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 11, 1, 0), local(2026, 3, 11, 1, 5));
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 11, 2, 14), local(2026, 3, 11, 3, 19));
        flaggedUse(Talk, QStringLiteral("Talk"), Sensor::camera, local(2026, 3, 11, 2, 0), local(2026, 3, 11, 2, 1));
        flaggedUse(Cam, QStringLiteral("Cam"), Sensor::camera, local(2026, 3, 11, 4, 0), local(2026, 3, 11, 4, 0, 5),
                   {FlagReason::lockedOrIdle, FlagReason::firstTime});
        unlockAt(local(2026, 3, 11, 7, 10));
    }

    QStringList column(int role) const
    {
        QStringList values;
        for (int row = 0; row < m_model->groups()->rowCount(); ++row)
            values << m_model->groups()->data(m_model->groups()->index(row), role).toString();
        return values;
    }

    QList<QVariantList> rulings()
    {
        return StoreProbe::rows(*m_store,
                                QStringLiteral("SELECT apps.bundle_id, app_rules.kind, app_rules.stance FROM "
                                               "app_rules JOIN apps ON apps.id = app_rules.app_id ORDER BY "
                                               "apps.bundle_id, app_rules.kind"));
    }

    void makeModel(Store *store)
    {
        m_model = std::make_unique<AwayModel>(*m_monitor, store, m_windows, m_clock, m_calendar);
    }

    std::unique_ptr<AwayModel> m_model;
};

TEST_F(AwayModelTest, ShowsTheGroupsThePeriodAndTheQuietApps)
{
    nightAway();
    makeModel(m_store.get());
    EXPECT_EQ(column(IncidentGroupList::KeyRole),
              (QStringList{QStringLiteral("org.example.Cam camera"), QStringLiteral("org.example.Talk mic"),
                           QStringLiteral("org.example.Talk camera")}));
    EXPECT_EQ(m_model->titleCountLine(), QStringLiteral("2 apps got"));
    EXPECT_FALSE(m_model->showsLetThemAllSlide());
    // Nothing loaded before the window shows.
    EXPECT_EQ(m_model->subtitle(), QStringLiteral(" "));
    EXPECT_FALSE(m_model->showsQuiet());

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
    EXPECT_TRUE(m_windows.asked.isEmpty());
}

TEST_F(AwayModelTest, AnswersWriteRulingsAndTheLastOneClosesTheWindow)
{
    nightAway();
    makeModel(m_store.get());
    m_model->setShown(true);
    const qint64 revision = m_monitor->revision();

    m_model->keepAnEye(1); // Talk on the mic
    EXPECT_EQ(rulings(), (QList<QVariantList>{{Talk, QStringLiteral("mic"), QStringLiteral("watch")}}));
    EXPECT_EQ(column(IncidentGroupList::KeyRole),
              (QStringList{QStringLiteral("org.example.Cam camera"), QStringLiteral("org.example.Talk camera")}));
    EXPECT_GT(m_monitor->revision(), revision);
    // The period follows the incidents that are left.
    EXPECT_EQ(m_model->subtitle(), QStringLiteral("11:00\u00A0pm to 7:10\u00A0am · Mac locked the whole time"));
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM events WHERE reviewed = 1")), 2);

    m_model->letItSlide(0);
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
    EXPECT_EQ(rulings().size(), 4);
    for (const QVariantList &ruling : rulings())
        EXPECT_EQ(ruling[2], QStringLiteral("slide"));
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
}

TEST_F(AwayModelTest, ClosesAtOnceWhenItOpensWithNothingToShow)
{
    makeModel(m_store.get());
    EXPECT_TRUE(m_windows.asked.isEmpty());
    m_model->setShown(true);
    EXPECT_EQ(m_windows.asked, QStringList{QStringLiteral("close:away")});
    // Closed by hand, reopened with incidents: it stays.
    m_model->setShown(false);
    nightAway();
    m_model->setShown(true);
    EXPECT_EQ(m_windows.asked.size(), 1);
    EXPECT_EQ(m_model->groupCount(), 3);
}

TEST_F(AwayModelTest, WithoutAStoreThePeriodComesFromTheStartsAlone)
{
    nightAway();
    makeModel(nullptr);
    m_model->setShown(true);
    EXPECT_EQ(m_model->subtitle(), QStringLiteral("1:00 to 4:00\u00A0am · Mac idle the whole time"));
    EXPECT_EQ(m_model->quiet(), 0);
    EXPECT_FALSE(m_model->showsQuiet());
}

} // namespace
