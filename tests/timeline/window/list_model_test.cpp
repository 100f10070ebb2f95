// SPDX-License-Identifier: MIT
#include <algorithm>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "timeline/panels/variant_list_model.h"
#include "timeline_window_fixture.h"

namespace {

QList<VariantListModel::Item> items(const QStringList &keys, const QString &value = QStringLiteral("v"))
{
    QList<VariantListModel::Item> list;
    for (const QString &key : keys)
        list.append({key, {key, value}});
    return list;
}

QStringList keys(const QList<VariantListModel::Item> &list)
{
    QStringList result;
    for (const VariantListModel::Item &item : list)
        result.append(item.key);
    return result;
}

QStringList keys(const VariantListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), Qt::UserRole).toString());
    return result;
}

// Every change signal of a model, in a few words each.
struct ChangeLog
{
    explicit ChangeLog(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log.append(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            log.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            log.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                             log.append(QStringLiteral("move %1 to %2").arg(first).arg(to));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             log.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
                         });
    }
    QStringList log;
};

// One list handed over after another: the changes reported, and the rows.
struct HandOver
{
    const char *what;
    QStringList before;
    QStringList after;
    QStringList log;
};

void expectHandOver(const HandOver &c)
{
    SCOPED_TRACE(c.what);
    VariantListModel model({"key", "value"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setItems(items(c.before));
    ChangeLog changes(model);
    model.setItems(items(c.after));
    EXPECT_EQ(changes.log, c.log);
    EXPECT_EQ(keys(model), c.after);
}

} // namespace

TEST(DiffListModel, ReportsOnlyWhatChanged)
{
    const QList<HandOver> cases = {
        {"same", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {"new at the top", {"a", "b", "c"}, {"x", "y", "a", "b", "c"}, {"insert 0-1"}},
        {"new at the end", {"a", "b"}, {"a", "b", "c"}, {"insert 2-2"}},
        {"gone in the middle", {"a", "b", "c", "d"}, {"a", "d"}, {"remove 1-2"}},
        {"gone and new", {"a", "b", "c"}, {"x", "a", "c"}, {"remove 1-1", "insert 0-0"}},
        {"moved", {"a", "b", "c"}, {"c", "a", "b"}, {"move 2 to 0"}},
        {"all new", {"a", "b"}, {"x", "y"}, {"remove 0-1", "insert 0-1"}},
        {"repeated keys start over", {"a"}, {"x", "x"}, {"reset"}},
    };
    for (const HandOver &c : cases)
        expectHandOver(c);
}

TEST(DiffListModel, AChangedValueIsOneRowChanged)
{
    VariantListModel model({"key", "value"});
    model.setItems(items({"a", "b", "c"}));
    ChangeLog changes(model);
    QList<VariantListModel::Item> next = items({"a", "b", "c"});
    next[1].values[1] = QStringLiteral("w");
    model.setItems(next);
    EXPECT_EQ(changes.log, QStringList{"change 1-1"});
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole + 1).toString(), QStringLiteral("w"));
}

namespace {

QStringList numbered(int count, int step = 1)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QStringLiteral("k%1").arg(i * step));
    return keys;
}

} // namespace

TEST(DiffListModel, ALongListThatChangesInManyPlacesStartsOver)
{
    // Long lists: one reset where rows change in many places, change order,
    // none is kept or most change here and there; row by row otherwise, and
    // however many rows come or go at the ends of a kept block, so that a
    // view keeps the rows it shows.
    QStringList withTop = numbered(1000);
    withTop.prepend(QStringLiteral("new"));
    QStringList fewGone = numbered(1000);
    fewGone.remove(500, 10);
    QStringList reversed = numbered(300);
    std::reverse(reversed.begin(), reversed.end());
    QStringList others;
    for (const QString &key : numbered(1000))
        others.append(key + QStringLiteral("x"));
    const QList<HandOver> cases = {
        {"a search that keeps a few", numbered(1000), numbered(10, 100), {"reset"}},
        {"the search cleared", numbered(10, 100), numbered(1000), {"reset"}},
        {"a day's rows at the top of a month", numbered(50), numbered(1000), {"insert 50-999"}},
        {"a month cut to its week", numbered(1000), numbered(250), {"remove 250-999"}},
        {"a block in the middle kept",
         numbered(1000),
         numbered(1000).mid(400, 100),
         {"remove 500-999", "remove 0-399"}},
        {"every other row gone", numbered(1000), numbered(500, 2), {"reset"}},
        {"no row kept", numbered(1000), others, {"reset"}},
        {"one new row at the top", numbered(1000), withTop, {"insert 0-0"}},
        {"a few gone in the middle", numbered(1000), fewGone, {"remove 500-509"}},
        {"a long list turned around", numbered(300), reversed, {"reset"}},
    };
    for (const HandOver &c : cases)
        expectHandOver(c);
}

TEST(DiffListModel, NeighbouringChangedRowsAreOneChange)
{
    VariantListModel model({"key", "value"});
    model.setItems(items(numbered(1000)));
    ChangeLog changes(model);
    QList<VariantListModel::Item> next = items(numbered(1000));
    for (int row : {3, 4, 5, 9})
        next[row].values[1] = QStringLiteral("w");
    next.insert(7, {QStringLiteral("new"), {QStringLiteral("new"), QStringLiteral("v")}});
    model.setItems(next);
    EXPECT_EQ(changes.log, (QStringList{"change 3-5", "insert 7-7", "change 10-10"}));
    EXPECT_EQ(model.data(model.index(10), Qt::UserRole + 1).toString(), QStringLiteral("w"));
}

TEST(DiffListModel, AHandOverGrowsWithTheRowsNotTheRuns)
{
    // Half of a long list gone in scattered runs, then every row back: the
    // rows on screen are right either way, and the runs never each shift the list.
    VariantListModel model({"key", "value"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QStringList all = numbered(20000);
    QStringList scattered;
    for (int i = 0; i < all.size(); ++i) {
        if (i % 3 != 0)
            scattered.append(all[i]);
    }
    model.setItems(items(all));
    ChangeLog changes(model);
    model.setItems(items(scattered));
    EXPECT_EQ(keys(model), scattered);
    model.setItems(items(all));
    EXPECT_EQ(keys(model), all);
    // Thousands of runs each way: each hand-over is one reset.
    EXPECT_EQ(changes.log, (QStringList{"reset", "reset"}));
}

TEST(DiffListModel, APlanMadeElsewhereIsTakenOnlyAgainstTheRowsItWasMadeFor)
{
    // A plan worked out on another thread for the rows then on screen; by
    // the time it arrives the list may have changed, and then it is worked
    // out again rather than applied to rows it was not made for.
    const QList<VariantListModel::Item> first = items(numbered(1000));
    QList<VariantListModel::Item> second = first;
    second.removeAt(10);
    QList<VariantListModel::Item> third = first;
    third.insert(0, {QStringLiteral("new"), {QStringLiteral("new"), QStringLiteral("v")}});

    {
        VariantListModel model({"key", "value"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setItems(first);
        const QList<VariantListModel::Item> base = model.items();
        const VariantListModel::Plan plan = VariantListModel::plan(base, third);
        ChangeLog changes(model);
        model.setItems(third, base, plan);
        EXPECT_EQ(changes.log, QStringList{"insert 0-0"});
        EXPECT_EQ(keys(model), keys(third));
    }
    {
        VariantListModel model({"key", "value"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setItems(first);
        const QList<VariantListModel::Item> base = model.items();
        const VariantListModel::Plan stale = VariantListModel::plan(base, third);
        // Another hand-over got there first.
        model.setItems(second);
        ChangeLog changes(model);
        model.setItems(third, base, stale);
        EXPECT_EQ(changes.log, (QStringList{"insert 0-0", "insert 11-11"}));
        EXPECT_EQ(keys(model), keys(third));
    }
}

// Rows without keys of their own, as a panel hands them over: known by their
// place, so a row whose values stay is left alone and the count follows.
TEST(VariantListModel, RowsKnownByTheirPlace)
{
    struct Case
    {
        const char *what;
        QList<QVariantList> before;
        QList<QVariantList> after;
        QStringList log;
        int countChanges;
    };
    const QList<Case> cases = {
        {"same", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, {}, 0},
        {"one value changes", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, {"change 1-1"}, 0},
        {"a row more", {{"a", 1}}, {{"a", 1}, {"b", 2}}, {"insert 1-1"}, 1},
        {"a row less", {{"a", 1}, {"b", 2}}, {{"b", 2}}, {"remove 1-1", "change 0-0"}, 1},
        {"emptied", {{"a", 1}, {"b", 2}}, {}, {"remove 0-1"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VariantListModel model({"name", "value"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setRows(c.before);
        ChangeLog changes(model);
        QSignalSpy counts(&model, &VariantListModel::countChanged);
        model.setRows(c.after);
        EXPECT_EQ(changes.log, c.log);
        EXPECT_EQ(counts.size(), c.countChanges);
        EXPECT_EQ(model.count(), c.after.size());
        for (int row = 0; row < model.count(); ++row)
            EXPECT_EQ(model.data(model.index(row), Qt::UserRole + 1), c.after[row][1]);
    }
}

using TimelineListReload = TimelineWindowFixture;

TEST_F(TimelineListReload, AReloadChangesOnlyTheRowsThatChanged)
{
    fillDay();
    ASSERT_TRUE(loaded());
    ChangeLog changes(*m_window->list());
    ASSERT_EQ(m_window->list()->rowCount(), 4);

    // One new row at the top; the rest stay as they were.
    use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 14, 0), local(2026, 3, 10, 14, 20));
    raiseRevision();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(changes.log, QStringList{"insert 0-0"});

    // A reload with nothing new changes nothing.
    changes.log.clear();
    raiseRevision();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(changes.log, QStringList());

    // Selecting a row redraws that row alone.
    m_window->toggleRow(m_window->list()->items()[2].key);
    ASSERT_TRUE(settled());
    EXPECT_EQ(changes.log, QStringList{"change 2-2"});
}

TEST_F(TimelineListReload, TheClockMovesAnOpenRowOnly)
{
    fillDay();
    // A use still going: the monitor would have left it open.
    const std::optional<qint64> app = m_store->appID(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 0);
    m_store->insertUseEvent(*app, Sensor::mic, local(2026, 3, 10, 14, 20), MacContext::active, {});
    ASSERT_TRUE(loaded());
    ASSERT_EQ(m_window->list()->items()[0].detail, QStringLiteral("10 min, live"));
    ChangeLog changes(*m_window->list());
    m_clock.advance(5 * 60);
    // Hiding and showing again redraws with a fresh now, as a tick does.
    m_window->setActive(false);
    m_window->setActive(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(changes.log, QStringList{"change 0-0"});
    EXPECT_EQ(m_window->list()->items()[0].detail, QStringLiteral("15 min, live"));
    EXPECT_FALSE(m_window->loading());
}
