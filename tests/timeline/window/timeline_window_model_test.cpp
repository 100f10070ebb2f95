// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSemaphore>
#include <QSignalSpy>

#include "core/text/text.h"
#include "timeline/window/timeline_window_model.h"
#include "timeline_window_fixture.h"

namespace {

// The fields of one CSV line, quotes undone.
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Walks the line one character at a time, with quoted telling whether a double-quoted stretch
    // is open; inside it commas are kept as text. Traced example: a,"b,""c""" gives two fields, a
    // and b,"c".
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote; skipping the second
            // character keeps it from being read as the closing quote.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A lone quote closes the quoted stretch; later characters still join the same
                // field until the next comma.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // An opening quote is not added to the field, and it opens quoting even in the middle
            // of a field.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is appended here; an empty line therefore yields
    // one empty field, and a trailing comma yields an empty last field.
    fields.append(field);
    return fields;
}

} // namespace

using TimelineWindowModelTest = TimelineWindowFixture;

TEST_F(TimelineWindowModelTest, LoadsTheRangeFromTheStoreOffTheGuiThread)
{
    // fillDay records four events on 10 March and one Zoom use on 5 March, so Day shows four rows
    // and Week shows five.
    fillDay();
    EXPECT_TRUE(m_window->rows().isEmpty()); // nothing before the window shows
    m_window->setActive(true);
    // Loading is already true on return from setActive, before any answer has come back.
    EXPECT_TRUE(m_window->loading());
    EXPECT_TRUE(m_window->rows().isEmpty()); // the answer comes back later, as an event
    // Only loading is waited on here; building is not checked.
    ASSERT_TRUE(waitUntil([this] { return !m_window->loading(); }));
    // The four rows are newest first by start time: Music 13:05, Zoom camera 12:10, Slack's hour
    // at 11:00, Zoom mic 9:00.
    EXPECT_EQ(visibleNames(), (QStringList{"Music", "Zoom", "Slack", "Zoom"}));
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Today"));
    EXPECT_EQ(m_window->texts().dateLine, QStringLiteral("Tue, Mar 10"));

    // A range change on an active window starts a new load; loaded() calls setActive(true) again
    // and waits for both the load and the build.
    m_window->setRange(TimelineRange::Week);
    ASSERT_TRUE(loaded());
    // The week takes in the 5 March Zoom use as well as today's four rows.
    EXPECT_EQ(m_window->rows().size(), 5);
    EXPECT_EQ(m_window->texts().rangePhrase, QStringLiteral("in the past 7 days"));
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Past 7 days"));
}

TEST_F(TimelineWindowModelTest, WhileARangeLoadsNothingIsSaidAboutIt)
{
    fillDay();
    // Nothing is stated before the first rows are in.
    EXPECT_FALSE(m_window->texts().loaded);
    // No empty-state title is given before the first rows are in, so no "nothing here" text can
    // show while the answer is unknown.
    EXPECT_TRUE(m_window->texts().emptyTitle().isEmpty());
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(m_window->texts().loaded);
    // Under Busted only the Zoom camera use remains, the one recorded with a reason.
    m_window->setFilter(TimelineFilter::Busted);
    ASSERT_TRUE(settled());
    ASSERT_EQ(m_window->texts().visibleCount, 1);

    // The reader is held up while the month is asked for: whatever gets
    // built meanwhile still describes today, the rows on screen.
    QSemaphore hold;
    // Queues a read that blocks in hold.acquire() until the test releases the semaphore; the comma
    // expression then returns 0. The month load queued after it stays pending meanwhile.
    m_reader->read(
        m_window.get(), [&hold](Store &) { return hold.acquire(), 0; }, [](int) {});
    QStringList described;
    // Records each published heading together with the row count at that moment, so the check at
    // the end can tell whether a text ever went out with the wrong rows.
    QObject::connect(m_window.get(), &TimelineWindowModel::textsChanged, [&] {
        described.append(m_window->texts().heading + QStringLiteral(" / %1 rows").arg(m_window->rows().size()));
    });
    m_window->setRange(TimelineRange::Month);
    // The search change forces a rebuild while the month is still loading; that rebuild must
    // describe today's rows.
    m_window->setSearch(QStringLiteral("zoo"));
    // Waits for the build alone: the load is still held up by the blocked read.
    EXPECT_TRUE(waitUntil([this] { return !m_window->building(); }));
    EXPECT_TRUE(m_window->loading());
    EXPECT_EQ(rawString(m_window->range()), QStringLiteral("Month"));
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Today"));
    EXPECT_EQ(m_window->texts().rangePhrase, QStringLiteral("today"));
    EXPECT_EQ(m_window->texts().scopeLabel, QStringLiteral("Busted, today"));
    EXPECT_EQ(m_window->texts().visibleCount, 1);
    // Still today's four rows, and the texts above still describe today even though range()
    // already says Month.
    EXPECT_EQ(m_window->rows().size(), 4);

    // Unblocks the queued read so the month load can run.
    hold.release();
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Past 30 days"));
    EXPECT_EQ(m_window->texts().scopeLabel, QStringLiteral("Busted, past 30 days"));
    EXPECT_EQ(m_window->rows().size(), 5);
    // Every text the window gave out went with the rows it describes.
    for (const QString &line : std::as_const(described))
        EXPECT_TRUE(line == QStringLiteral("Today / 4 rows") || line == QStringLiteral("Past 30 days / 5 rows"))
            << line.toStdString();
    // The last text given out describes the month and its five rows.
    EXPECT_EQ(described.last(), QStringLiteral("Past 30 days / 5 rows"));
}

TEST_F(TimelineWindowModelTest, FilterButtonsCountTheAppRowsIgnoringTheSearch)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // Reads column 3 of each filter button item as that button's count.
    auto counts = [this] {
        QList<int> result;
        for (const VariantListModel::Item &item : m_window->filters()->items())
            result.append(item.values[3].toInt());
        return result;
    };
    // With today's four rows the counts match the order all, mic, camera, network, busted: 4 rows,
    // 2 mic uses (Zoom and Music), and one each for the camera use, Slack's network row and the
    // busted row.
    EXPECT_EQ(counts(), (QList<int>{4, 2, 1, 1, 1}));
    m_window->setSearch(QStringLiteral("music"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(visibleNames(), (QStringList{"Music"}));
    // The search narrows the list to Music but leaves every button count unchanged.
    EXPECT_EQ(counts(), (QList<int>{4, 2, 1, 1, 1}));
    m_window->setSearch({});
    // Clearing the search and picking Zoom are made in one turn, so a single wait covers both.
    m_window->togglePickedApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    ASSERT_TRUE(settled());
    // With Zoom picked only its two rows count: one mic, one camera (also the busted one), none on
    // the network.
    EXPECT_EQ(counts(), (QList<int>{2, 1, 1, 0, 1}));
    EXPECT_EQ(m_window->texts().pickedAppCount, QStringLiteral("2 of 4 events today"));
    m_window->setFilter(TimelineFilter::Mic);
    ASSERT_TRUE(settled());
    // Under the Mic filter, one of Zoom's two rows today shows.
    EXPECT_EQ(m_window->texts().pickedAppCount, QStringLiteral("1 of 2 events today"));
    // The sidebar keeps every app of the range.
    EXPECT_EQ(m_window->apps()->items().size(), 3);
    EXPECT_EQ(m_window->apps()->items()[0].values[1].toString(), QStringLiteral("Music"));
}

TEST_F(TimelineWindowModelTest, ActionsChangeTheStateAndThePanel)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // Index 1 is the Zoom camera use at 12:10, by the newest-first order.
    const QString camera = m_window->rows()[1].id();
    const QString zoomApp = QStringLiteral("us.zoom.xos");
    // One user action per step, with the filter string, search text, picked bundle ID, whether a
    // row is picked, and which side panel should show once it settles.
    struct Step
    {
        const char *what;
        std::function<void(TimelineWindowModel &)> act;
        const char *filter;
        const char *search;
        const char *pickedApp;
        bool rowPicked;
        SidePanel::Kind panel;
    };
    const QList<Step> steps = {
        {"select a row", [&](TimelineWindowModel &w) { w.toggleRow(camera); }, "all", "", "", true,
         SidePanel::Kind::Event},
        {"typing keeps the selection", [](TimelineWindowModel &w) { w.setSearch(QStringLiteral("zo")); }, "all", "zo",
         "", true, SidePanel::Kind::Event},
        {"a search that hides it shows the summary", [](TimelineWindowModel &w) { w.setSearch(QStringLiteral("mus")); },
         "all", "mus", "", true, SidePanel::Kind::Summary},
        {"clearing it brings it back", [](TimelineWindowModel &w) { w.setSearch({}); }, "all", "", "", true,
         SidePanel::Kind::Event},
        {"selecting it again deselects", [&](TimelineWindowModel &w) { w.toggleRow(camera); }, "all", "", "", false,
         SidePanel::Kind::Summary},
        {"a filter clears the selection",
         [&](TimelineWindowModel &w) {
             // Reselects the camera row first, so the step shows the filter dropping a live
             // selection.
             w.toggleRow(camera);
             w.setFilter(TimelineFilter::Busted);
         },
         "busted", "", "", false, SidePanel::Kind::Summary},
        {"picking an app shows its profile",
         [&](TimelineWindowModel &w) { w.pickApp(zoomApp, QStringLiteral("Zoom")); }, "busted", "", "us.zoom.xos",
         false, SidePanel::Kind::Profile},
        {"picking it again keeps it", [&](TimelineWindowModel &w) { w.pickApp(zoomApp, QStringLiteral("Zoom")); },
         "busted", "", "us.zoom.xos", false, SidePanel::Kind::Profile},
        {"show a row from the profile",
         [&](TimelineWindowModel &w) {
             // A search that hides the camera row is set first; per the expected values, showRow
             // resets the filter to all and clears the search so the row can show.
             w.setSearch(QStringLiteral("x"));
             w.showRow(camera);
         },
         "all", "", "us.zoom.xos", true, SidePanel::Kind::Event},
        {"closing the panel brings the profile back", [](TimelineWindowModel &w) { w.closePanel(); }, "all", "",
         "us.zoom.xos", false, SidePanel::Kind::Profile},
        {"toggling the picked app unpicks it",
         [&](TimelineWindowModel &w) { w.togglePickedApp(zoomApp, QStringLiteral("Zoom")); }, "all", "", "", false,
         SidePanel::Kind::Summary},
        {"clearing the picked app",
         [&](TimelineWindowModel &w) {
             // Re-picks the app and selects a row before clearing, so the step shows
             // clearPickedApp also dropping the row selection.
             w.togglePickedApp(zoomApp, QStringLiteral("Zoom"));
             w.toggleRow(camera);
             w.clearPickedApp();
         },
         "all", "", "", false, SidePanel::Kind::Summary},
    };
    // Steps run in order on one window, each starting from the state the step before left, so
    // reordering them changes what is expected.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*m_window);
        // Changes take effect through an asynchronous build, so checks wait for it to settle
        // first.
        ASSERT_TRUE(settled());
        EXPECT_EQ(rawString(m_window->filter()), QString::fromUtf8(step.filter));
        EXPECT_EQ(m_window->search(), QString::fromUtf8(step.search));
        EXPECT_EQ(m_window->pickedAppBundleID(), QString::fromUtf8(step.pickedApp));
        // In the "search that hides it" step pickedRow stays set while the panel falls back to the
        // summary: the selection is kept in the state, not lost.
        EXPECT_EQ(m_window->state().pickedRow.has_value(), step.rowPicked);
        EXPECT_EQ(m_window->sidePanel(), step.panel);
    }
}

TEST_F(TimelineWindowModelTest, ARevisionBumpReloadsWithoutTouchingTheState)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // The camera row, the second row in newest-first order.
    const QString camera = m_window->rows()[1].id();
    m_window->setSearch(QStringLiteral("zoom"));
    m_window->toggleRow(camera);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(m_window->selectedRow());
    // The spy starts after the selection is made, so any emission from the reload below would show
    // up as a nonzero count.
    QSignalSpy selection(m_window.get(), &TimelineWindowModel::selectedRowChanged);

    // A new Zoom mic use at 14:00, before the fixture clock's 14:30; the raiseRevision call that
    // follows tells the window that something changed.
    use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 14, 0), local(2026, 3, 10, 14, 20));
    raiseRevision();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_window->rows().size(), 5);
    // The search "zoom" now matches three rows: the two earlier Zoom uses and the new one.
    EXPECT_EQ(visibleNames(), (QStringList{"Zoom", "Zoom", "Zoom"}));
    EXPECT_EQ(m_window->search(), QStringLiteral("zoom"));
    EXPECT_EQ(m_window->selectedRowId(), camera);
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Event);
    // The reload keeps search, selection and panel, and emits no selection change.
    EXPECT_EQ(selection.count(), 0);
}

TEST_F(TimelineWindowModelTest, ASelectionGoneFromTheRangeIsDroppedAndComesBackWithIt)
{
    fillDay();
    m_window->setRange(TimelineRange::Week);
    ASSERT_TRUE(loaded());
    // In the week view the last row is the oldest, the 5 March Zoom use.
    const QString earlier = m_window->rows().last().id();
    m_window->toggleRow(earlier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_window->selectedRowId(), earlier);

    m_window->setRange(TimelineRange::Day);
    ASSERT_TRUE(loaded());
    // That row is outside today, so the window shows no selected row and falls back to the summary
    // panel.
    EXPECT_EQ(m_window->selectedRowId(), QString());
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Summary);
    m_window->setRange(TimelineRange::Week);
    ASSERT_TRUE(loaded());
    // The picked row is kept in the state, so the week brings it back as selected.
    EXPECT_EQ(m_window->selectedRowId(), earlier);
}

TEST_F(TimelineWindowModelTest, OnlyTheLatestRangesAnswerIsTaken)
{
    fillDay();
    ASSERT_TRUE(loaded());
    QSignalSpy rows(m_window.get(), &TimelineWindowModel::rowsChanged);
    // Three range changes in one turn; only the answer for the last one, Month, may be applied.
    m_window->setRange(TimelineRange::Week);
    m_window->setRange(TimelineRange::Day);
    m_window->setRange(TimelineRange::Month);
    ASSERT_TRUE(loaded());
    // Give the dropped answers time to arrive.
    runEventsFor(100);
    // One rowsChanged: only the month's answer reached the screen.
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(m_window->rows().size(), 5);
    EXPECT_EQ(rawString(m_window->range()), QStringLiteral("Month"));
}

TEST_F(TimelineWindowModelTest, GoingBackToTheLoadedRangeWantsNoLoad)
{
    fillDay();
    ASSERT_TRUE(loaded());
    QSignalSpy rows(m_window.get(), &TimelineWindowModel::rowsChanged);
    m_window->setRange(TimelineRange::Week);
    EXPECT_TRUE(m_window->loading());
    // Day is the range already on screen, so the pending Week load is dropped and loading turns
    // false at once.
    m_window->setRange(TimelineRange::Day);
    EXPECT_FALSE(m_window->loading());
    runEventsFor(100);
    // The late Week answer is ignored: no rowsChanged, and today's four rows stay.
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(m_window->rows().size(), 4);
}

TEST_F(TimelineWindowModelTest, HiddenItNeitherLoadsNorTicks)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // Hidden: the revision below must not start a load.
    m_window->setActive(false);
    use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 14, 0), local(2026, 3, 10, 14, 20));
    // A new use and a revision arrive while the window is hidden.
    raiseRevision();
    runEventsFor(50);
    // Still idle with the old four rows, even after the revision.
    EXPECT_FALSE(m_window->loading());
    EXPECT_EQ(m_window->rows().size(), 4);
    // Showing the window again loads the missed change, giving five rows.
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_window->rows().size(), 5);
}

TEST_F(TimelineWindowModelTest, ClosedItLetsGoOfItsRowsAndKeepsTheUsersChoices)
{
    // Sets the hold time for a hidden window's rows to zero, so the waits below for the rows to
    // empty end quickly.
    m_window->setKeepRowsHiddenMs(0);
    fillDay();
    m_window->setRange(TimelineRange::Week);
    ASSERT_TRUE(loaded());
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    m_window->setSearch(QStringLiteral("zo"));
    // rows() holds the whole range regardless of search; its last entry is the 5 March Zoom use.
    const QString picked = m_window->rows().last().id();
    m_window->toggleRow(picked);
    ASSERT_TRUE(settled());
    ASSERT_EQ(m_window->selectedRowId(), picked);
    // A copy of the user's choices, compared with == after hiding and after showing again.
    const TimelineViewState chosen = m_window->state();

    m_window->setActive(false);
    // Hiding lets go of the rows; the wait is needed because they are not empty at once.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().isEmpty(); }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(m_window->visibleRows().isEmpty());
    EXPECT_EQ(m_window->list()->rowCount(), 0);
    // With no rows, the texts say nothing about the range.
    EXPECT_FALSE(m_window->texts().loaded);
    EXPECT_EQ(m_window->state(), chosen);

    // Shown again: the same range, filter, search, app and row, read afresh.
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_window->state(), chosen);
    EXPECT_EQ(m_window->rows().size(), 5);
    // Week, Zoom picked and search "zo" give the three Zoom rows, read again from the store.
    EXPECT_EQ(visibleNames(), (QStringList{"Zoom", "Zoom", "Zoom"}));
    EXPECT_EQ(m_window->list()->rowCount(), 3);
    EXPECT_EQ(m_window->selectedRowId(), picked);
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Event);
}

TEST_F(TimelineWindowModelTest, ALoadOnItsWayWhenTheWindowLetsGoIsDropped)
{
    m_window->setKeepRowsHiddenMs(0);
    fillDay();
    ASSERT_TRUE(loaded());
    // A week load is started and a search set, both still pending when the window is hidden.
    m_window->setRange(TimelineRange::Week);
    m_window->setSearch(QStringLiteral("zoom"));
    ASSERT_TRUE(m_window->loading());
    // Hidden mid-load: the load must be dropped, not applied later.
    m_window->setActive(false);
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().isEmpty(); }));
    ASSERT_TRUE(settled());
    // Long enough for the answers of the load and the build to come back.
    runEventsFor(100);
    // The late answer was dropped: nothing is loading and no rows came back.
    EXPECT_FALSE(m_window->loading());
    EXPECT_TRUE(m_window->rows().isEmpty());
    EXPECT_EQ(m_window->list()->rowCount(), 0);

    QSignalSpy rows(m_window.get(), &TimelineWindowModel::rowsChanged);
    ASSERT_TRUE(loaded());
    // Exactly one rowsChanged after showing again: the fresh load, with no stale answer applied as
    // well.
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(m_window->rows().size(), 5);
    EXPECT_EQ(visibleNames(), (QStringList{"Zoom", "Zoom", "Zoom"}));
}

TEST_F(TimelineWindowModelTest, ManyNewAppsJoinTheSidebarAFewPerTurn)
{
    // Today Zoom alone; earlier in the week twenty more apps.
    use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 9, 0), local(2026, 3, 10, 9, 40));
    // Twenty apps, each with a one-minute mic use on 6 March starting at 9:i, inside the week but
    // not today.
    for (int i = 0; i < 20; ++i) {
        const QByteArray bundleID = "org.example.app" + QByteArray::number(i);
        const QByteArray name = "App " + QByteArray::number(i);
        use(bundleID.constData(), name.constData(), Sensor::mic, local(2026, 3, 6, 9, i), local(2026, 3, 6, 9, i + 1));
    }
    ASSERT_TRUE(loaded());
    // Today's view has only Zoom in the app list.
    ASSERT_EQ(m_window->apps()->count(), 1);

    // What the sidebar holds in the turn the week's rows go on screen.
    int appsWithTheRows = -1;
    // Captures the app count in the same turn as the week's rows arrive.
    QObject::connect(m_window.get(), &TimelineWindowModel::rowsChanged,
                     [&] { appsWithTheRows = m_window->apps()->count(); });
    m_window->setRange(TimelineRange::Week);
    ASSERT_TRUE(loaded());
    // Along with the rows, only NewAppsPerTurn new apps have joined the list; the others join in
    // later turns.
    EXPECT_EQ(appsWithTheRows, 1 + TimelineWindowModel::NewAppsPerTurn);
    // In the end all 21 apps are listed.
    ASSERT_EQ(m_window->apps()->count(), 21);
    QSet<QString> keys;
    for (const VariantListItem &item : m_window->apps()->items())
        keys.insert(item.key);
    // Twenty-one distinct keys: adding apps over several turns made no duplicates.
    EXPECT_EQ(keys.size(), 21);
    EXPECT_TRUE(keys.contains(QStringLiteral("org.example.app19")));
}

TEST_F(TimelineWindowModelTest, PanelsNotOnScreenNeitherTickNorReadAndCatchUpWhenShown)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // The panels are owned by the window; the pointers stay in use for the whole test.
    EventPanelModel *event = m_window->eventPanel();
    ProfilePanelModel *profile = m_window->profilePanel();
    QSignalSpy eventLoads(event, &EventPanelModel::loaded);
    QSignalSpy profileLoads(profile, &ProfilePanelModel::loaded);
    // Selects the first row on screen by its list key, which opens the event panel.
    m_window->toggleRow(m_window->list()->items()[0].key);
    ASSERT_TRUE(settled());
    // Opening the event panel reads its row once.
    ASSERT_TRUE(waitUntil([&] { return eventLoads.count() == 1; }));
    EXPECT_TRUE(event->ticking());
    // The profile panel is not on screen, so it does not tick.
    EXPECT_FALSE(profile->ticking());

    // The window hidden: the event panel stops and reads nothing.
    m_window->setActive(false);
    EXPECT_FALSE(event->ticking());
    // A revision while hidden must not make the event panel read.
    raiseRevision();
    runEventsFor(100);
    EXPECT_EQ(eventLoads.count(), 1);
    // Shown again, it reads what it missed and ticks again.
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(event->ticking());
    // Once shown, the event panel catches up with one more read.
    ASSERT_TRUE(waitUntil([&] { return eventLoads.count() == 2; }));

    // The picked app's profile takes the side: the event panel stops.
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return profileLoads.count() == 1; }));
    // With the profile panel on screen the event panel stops ticking, and the profile starts.
    EXPECT_FALSE(event->ticking());
    EXPECT_TRUE(profile->ticking());
    // A revision now reloads the profile only; the event panel's count stays at two.
    raiseRevision();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(waitUntil([&] { return profileLoads.count() == 2; }));
    runEventsFor(100);
    EXPECT_EQ(eventLoads.count(), 2);

    // A closed window: neither panel reads on a revision, the profile stops.
    m_window->setActive(false);
    // Hiding stops the profile panel's ticking.
    EXPECT_FALSE(profile->ticking());
    raiseRevision();
    runEventsFor(100);
    EXPECT_EQ(profileLoads.count(), 2);
    EXPECT_EQ(eventLoads.count(), 2);
    // Shown again, the profile panel reads the revision it missed, for a third load.
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(waitUntil([&] { return profileLoads.count() == 3; }));
    EXPECT_TRUE(profile->ticking());
}

TEST_F(TimelineWindowModelTest, WithoutAStoreTheWindowIsEmpty)
{
    // A separate window built with no store; the fixture's window plays no part in this test.
    TimelineWindowModel window(*m_monitor, nullptr, *m_reader, m_defaults, m_clock, m_calendar);
    fillDay();
    window.setActive(true);
    ASSERT_TRUE(waitUntil([&] { return !window.loading() && !window.building(); }));
    // fillDay wrote to the store, but this window has none to read, so it shows no rows.
    EXPECT_TRUE(window.rows().isEmpty());
    EXPECT_EQ(window.texts().emptyTitle(), QStringLiteral("Nothing tapped today. Nice."));
    // Export is off when no rows are on screen.
    EXPECT_FALSE(window.csvExport()->enabled());
    EXPECT_EQ(window.summary()->countLine(), QStringLiteral("Nothing on the list"));
}

TEST_F(TimelineWindowModelTest, NetworkFilterWithWatchOff)
{
    use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 9, 0), local(2026, 3, 10, 9, 40));
    ASSERT_TRUE(loaded());
    // The monitor from the fixture's setup reports the network watch as off.
    ASSERT_FALSE(m_monitor->watchingNetwork());
    m_window->setFilter(TimelineFilter::Network);
    ASSERT_TRUE(settled());
    // An empty Network filter with the watch off gets a title saying so.
    EXPECT_EQ(m_window->texts().emptyTitle(), QStringLiteral("Network watch is off"));
    // Rows recorded while it was on still show.
    netUse("com.slack.Slack", "Slack", local(2026, 3, 10, 11, 0), 3'000'000, 0);
    raiseRevision();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(visibleNames(), (QStringList{"Slack"}));
}

TEST_F(TimelineWindowModelTest, ExportWritesTheRowsOnScreenAtThePress)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // The spy records each request start() makes to the export.
    QSignalSpy requested(m_window->csvExport(), &TimelineExport::requested);
    m_window->setSearch(QStringLiteral("zoom"));
    ASSERT_TRUE(settled());
    // The press takes the rows then on screen: the two Zoom rows today under the search.
    m_window->csvExport()->start();
    ASSERT_EQ(requested.count(), 1);
    // The suggested file name carries the range and the date.
    EXPECT_EQ(requested[0][0].toString(), QStringLiteral("Kivimo today 2026-03-10.csv"));
    EXPECT_TRUE(
        m_window->csvExport()->suggestion().toLocalFile().endsWith(QStringLiteral("/Kivimo today 2026-03-10.csv")));
    // A change after the press does not change what is written.
    m_window->setSearch({});
    ASSERT_TRUE(settled());
    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    m_window->csvExport()->write(QUrl::fromLocalFile(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Lines end in CRLF, so the trailing one leaves an empty last entry, which is removed before
    // counting.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());
    // A header line plus the two Zoom rows taken at the press.
    ASSERT_EQ(lines.size(), 1 + 2);
    for (const QString &line : lines)
        EXPECT_EQ(csvFields(line).size(), 11) << line.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Zoom")));

    // Written once: a second write without a press does nothing.
    QFile::remove(path);
    m_window->csvExport()->write(QUrl::fromLocalFile(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TimelineWindowModelTest, AWindowWithoutAZoneFollowsTheSystemsZoneAtEachLoadAndExport)
{
    fillDay();
    // TZ is saved, and the guard below puts it back on every exit from the test, a failed ASSERT
    // included.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
    });
    auto settle = [](TimelineWindowModel &window) {
        return waitUntil([&] { return !window.loading() && !window.building(); });
    };
    // Presses export and writes to the same path each call, returning the file's text, or an empty
    // string if it cannot be opened.
    auto exported = [this](TimelineWindowModel &window) {
        window.csvExport()->start();
        const QString path = m_dir.filePath(QStringLiteral("zone.csv"));
        window.csvExport()->write(QUrl::fromLocalFile(path));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    qputenv("TZ", "Europe/Helsinki");
    // An empty zone name: per the test name, the window follows the system zone, read again at
    // each load and export.
    TimelineWindowModel window(*m_monitor, m_store.get(), *m_reader, m_defaults, m_clock,
                               Calendar(QString(), QStringLiteral("en_US")));
    window.setActive(true);
    ASSERT_TRUE(settle(window));
    ASSERT_EQ(window.list()->items().size(), 4);
    // Music, 13:05 in Helsinki.
    const Date music = local(2026, 3, 10, 13, 5);
    // The first item is Music, shown at 13:05 Helsinki time.
    EXPECT_EQ(window.list()->items()[0].time,
              timeText(music, false, Calendar(QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US"))));
    EXPECT_TRUE(exported(window).contains(QStringLiteral("2026-03-10 13:05:00")));

    // The laptop lands in Tokyo: the next tick reloads in the new zone, and
    // an export writes its times.
    qputenv("TZ", "Asia/Tokyo");
    // Without a reload, the export already uses the new zone: Helsinki is UTC+2 on 10 March and
    // Tokyo UTC+9, so 13:05 becomes 20:05.
    EXPECT_TRUE(exported(window).contains(QStringLiteral("2026-03-10 20:05:00")));
    // The tick notices the zone change and starts a reload.
    window.tick();
    EXPECT_TRUE(window.loading());
    ASSERT_TRUE(settle(window));
    EXPECT_EQ(window.list()->items()[0].time,
              timeText(music, false, Calendar(QStringLiteral("Asia/Tokyo"), QStringLiteral("en_US"))));
    // After the reload, the list time is Tokyo's, no longer Helsinki's.
    EXPECT_NE(window.list()->items()[0].time,
              timeText(music, false, Calendar(QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US"))));
}

TEST_F(TimelineWindowModelTest, AFailingExportLeavesNoFileAndReportsTheError)
{
    fillDay();
    ASSERT_TRUE(loaded());
    QSignalSpy failed(m_window->csvExport(), &TimelineExport::failed);
    QStringList targets;
    // Under a plain file: fails for every user.
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    targets.append(m_dir.filePath(QStringLiteral("plain/out.csv")));
    // Root ignores folder permissions, so the read-only folder case is added only for other users.
    if (::geteuid() != 0) {
        // A read-only folder stops everyone but root.
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Owner may read and enter the folder but not write to it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        targets.append(folder + QStringLiteral("/out.csv"));
    }
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        failed.clear();
        m_window->csvExport()->start();
        m_window->csvExport()->write(QUrl::fromLocalFile(target));
        ASSERT_EQ(failed.count(), 1);
        EXPECT_FALSE(failed[0][0].toString().isEmpty());
        EXPECT_FALSE(QFile::exists(target));
        // The failed write leaves no file, hidden ones included, in the target folder.
        EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
    // Cancelling writes nothing and reports nothing.
    failed.clear();
    // Cancelling drops the pending request, so the write after it does nothing and reports
    // nothing.
    m_window->csvExport()->start();
    m_window->csvExport()->cancel();
    m_window->csvExport()->write(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("cancelled.csv"))));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("cancelled.csv"))));
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(TimelineWindowModelTest, ExportIsOffWithNothingOnScreen)
{
    fillDay();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(m_window->csvExport()->enabled());
    // A search matching no row empties the screen.
    m_window->setSearch(QStringLiteral("nothing like it"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(m_window->csvExport()->enabled());
    QSignalSpy requested(m_window->csvExport(), &TimelineExport::requested);
    m_window->csvExport()->start();
    // With export off, a press sends no request.
    EXPECT_EQ(requested.count(), 0);
}

TEST_F(TimelineWindowModelTest, SummaryFollowsTheRowsOnScreen)
{
    fillDay();
    ASSERT_TRUE(loaded());
    SummaryPanelModel *summary = m_window->summary();
    EXPECT_EQ(summary->title(), QStringLiteral("Today"));
    EXPECT_EQ(summary->countLine(), QStringLiteral("4 events from 3 apps"));
    EXPECT_EQ(summary->busted(), 1);
    EXPECT_TRUE(summary->offersBusted());
    // Tile 2 shows Slack's traffic: 3,000,000 bytes in plus 40,000,000 out is 43,000,000, shown as
    // 43 MB.
    EXPECT_EQ(summary->tiles()->items()[2].values[0].toString(), QStringLiteral("43 MB"));
    m_window->setFilter(TimelineFilter::Busted);
    ASSERT_TRUE(settled());
    EXPECT_EQ(summary->title(), QStringLiteral("Busted, today"));
    EXPECT_EQ(summary->countLine(), QStringLiteral("1 event from 1 app"));
    // Once the filter is Busted, the summary no longer offers it.
    EXPECT_FALSE(summary->offersBusted());
    EXPECT_EQ(summary->top()->items().size(), 1);
}

TEST_F(TimelineWindowModelTest, ThePanelsFollowTheWindowAndAnswerThroughIt)
{
    fillDay();
    ASSERT_TRUE(loaded());
    // The search hides Zoom's rows while Zoom's profile is picked.
    m_window->setSearch(QStringLiteral("music"));
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    ASSERT_TRUE(settled());
    ProfilePanelModel &profile = *m_window->profilePanel();
    // Waits for the profile to load its flag and to allow showing the flagged row.
    ASSERT_TRUE(waitUntil([&] { return profile.hasFlag() && profile.canShowFlagRow(); }));
    EXPECT_EQ(profile.name(), QStringLiteral("Zoom"));

    // "See what happened" clears the search so that the flag's row shows.
    profile.seeWhatHappened();
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_window->search(), QString());
    EXPECT_EQ(m_window->selectedRowId(), profile.flagRow()->id());
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Event);

    EventPanelModel &event = *m_window->eventPanel();
    EXPECT_EQ(event.rowId(), m_window->selectedRowId());
    // An unanswered row shows the answer buttons.
    EXPECT_EQ(event.answers(), Answers::State::Buttons);
    const QString picked = m_window->selectedRowId();
    // The answer goes through the window to the store as a ruling.
    event.keepAnEye();
    ASSERT_TRUE(waitUntil([&] { return event.answers() == Answers::State::Answered; }));
    EXPECT_EQ(m_window->selectedRowId(), picked);
    const QList<Ruling> rulings = m_store->allRulings();
    // One ruling: watch Zoom's camera, so the flagged row was the camera use.
    ASSERT_EQ(rulings.size(), 1);
    EXPECT_EQ(rulings[0].bundleID, QStringLiteral("us.zoom.xos"));
    EXPECT_EQ(rulings[0].sensor, Sensor::camera);
    EXPECT_EQ(rulings[0].stance, Stance::watch);

    // Closing the event panel returns to the profile, since Zoom is still picked.
    event.close();
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Profile);
}

TEST_F(TimelineWindowModelTest, QuickChangesGoOnScreenAsTheNewestViewAlone)
{
    fillDay();
    ASSERT_TRUE(loaded());
    QSignalSpy texts(m_window.get(), &TimelineWindowModel::textsChanged);
    // Three changes in one turn, with no wait between them.
    m_window->setSearch(QStringLiteral("zoom"));
    m_window->setSearch(QStringLiteral("music"));
    m_window->setFilter(TimelineFilter::Mic);
    // A build is pending right after the changes.
    EXPECT_TRUE(m_window->building());
    ASSERT_TRUE(settled());
    EXPECT_EQ(visibleNames(), (QStringList{"Music"}));
    EXPECT_EQ(m_window->texts().scopeLabel, QStringLiteral("Microphone, today"));
    // One textsChanged: only the newest view went on screen, never the views in between.
    EXPECT_EQ(texts.count(), 1);
}
