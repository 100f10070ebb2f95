// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/timeline_fixtures.h"
#include "timeline/window/timeline_view_state.h"

namespace {

// Two apps over a day: a mic row, a Busted camera row, a network row of an
// app whose identifier holds a word its name does not.
QList<TimelineRow> dayRows()
{
    // A 30-minute Zoom mic use and a 5-minute camera use by the same app.
    TimelineRow zoom = sensorRow("us.zoom.xos", localDate(2026, 3, 10, 9, 0), localDate(2026, 3, 10, 9, 30));
    zoom.name = QStringLiteral("Zoom");
    // The extra true argument here is what separates the Busted camera row from the mic row.
    TimelineRow camera =
        sensorRow("us.zoom.xos", localDate(2026, 3, 10, 8, 0), localDate(2026, 3, 10, 8, 5), true, Sensor::camera);
    camera.name = QStringLiteral("Zoom");
    // The identifier holds "zoom" but the name "Slack" does not, which is what lets a search for
    // zoom prove that identifiers are never searched.
    const NetHour hour = netHour("org.slack.zoomless", localDate(2026, 3, 10, 7, 0), 5'000'000, 0);
    // Built field by field: the row spans exactly one hour from the NetHour's start and carries
    // that hour with it.
    TimelineRow net{hour.bundleID,
                    QStringLiteral("Slack"),
                    {Sensor::network},
                    hour.hour,
                    hour.hour + 3600,
                    MacContext::active,
                    false,
                    hour,
                    {}};
    return {zoom, camera, net};
}

// Labels each row as name/first sensor, for example "Zoom/camera", so the expected lists read
// plainly and show the order.
QStringList ids(const QList<TimelineRow> &rows)
{
    QStringList result;
    for (const TimelineRow &row : rows)
        result.append(row.name + QStringLiteral("/") + rawString(*row.sensors.begin()));
    return result;
}

} // namespace

TEST(TimelineViewState, VisibleRowsFollowPickedAppFilterAndSearch)
{
    const PickedApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")};
    // A program's name with a line break and a right-to-left override.
    const PickedApp lying{QStringLiteral("/tmp/rec"), QString::fromUtf8("rec\u202Eexe.txt\nsecond")};
    struct Case
    {
        const char *what;
        TimelineFilter filter;
        const char *search;
        std::optional<PickedApp> picked;
        QStringList expected;
    };
    // The search cases show the rules: spaces and tabs around the search are trimmed, a search of
    // only spaces means no search, a trailing line break is kept (so "zoom\n" finds nothing), and
    // only names are searched, never identifiers. A picked app keeps its own rows, and the filter
    // is applied on top of that, so Network with Zoom picked leaves none.
    const QList<Case> cases = {
        {"everything", TimelineFilter::All, "", std::nullopt, {"Zoom/mic", "Zoom/camera", "Slack/network"}},
        {"mic", TimelineFilter::Mic, "", std::nullopt, {"Zoom/mic"}},
        {"camera", TimelineFilter::Camera, "", std::nullopt, {"Zoom/camera"}},
        {"network", TimelineFilter::Network, "", std::nullopt, {"Slack/network"}},
        {"busted", TimelineFilter::Busted, "", std::nullopt, {"Zoom/camera"}},
        {"lower case with spaces", TimelineFilter::All, "  zoom ", std::nullopt, {"Zoom/mic", "Zoom/camera"}},
        {"tabs", TimelineFilter::All, "\tSLACK\t", std::nullopt, {"Slack/network"}},
        {"only spaces", TimelineFilter::All, "   ", std::nullopt, {"Zoom/mic", "Zoom/camera", "Slack/network"}},
        {"line breaks are not trimmed", TimelineFilter::All, "zoom\n", std::nullopt, {}},
        {"never the identifier", TimelineFilter::All, "zoomless", std::nullopt, {}},
        {"picked app", TimelineFilter::All, "", zoom, {"Zoom/mic", "Zoom/camera"}},
        {"picked app and filter", TimelineFilter::Network, "", zoom, {}},
    };
    const QList<TimelineRow> rows = dayRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state per case, so nothing carries over from the one before.
        TimelineViewState state;
        state.filter = c.filter;
        state.search = QString::fromUtf8(c.search);
        state.pickedApp = c.picked;
        EXPECT_EQ(ids(visibleRows(rows, state)), c.expected);
    }
}

TEST(TimelineViewState, SearchFoldsCaseAsTheUsersLocaleDoes)
{
    struct Case
    {
        const char *name;
        const char *search;
        const char *locale;
        bool found;
    };
    // The locale decides the folding. ß matches SS either way round, and final and medial sigma
    // match their capital. Unlike visibleRows, matchesSearch does not trim, so "zoom " misses
    // "Zoom".
    const QList<Case> cases = {
        {"Zoom", "zOOM", "en_US", true},
        {"Straße Radio", "STRASSE", "de_DE", true},
        {"STRASSE Radio", "straße", "en_US", true},
        {"Οδυσσευς", "ΟΔΥΣΣΕΥΣ", "el_GR", true},
        {"Ärzte App", "ärzte", "de_DE", true},
        // Turkish folds the dotted capital I to i, and I to the dotless ı.
        {"İstanbul Radyo", "istanbul", "tr_TR", true},
        {"İstanbul Radyo", "istanbul", "en_US", false},
        {"IRMAK", "ırmak", "tr_TR", true},
        {"IRMAK", "ırmak", "en_US", false},
        {"Zoom", "zoom ", "en_US", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.search + " / " + c.locale);
        EXPECT_EQ(matchesSearch(QString::fromUtf8(c.name), QString::fromUtf8(c.search), QString::fromUtf8(c.locale)),
                  c.found);
    }
}

TEST(TimelineViewState, FilterCountsFollowThePickedAppNotTheSearch)
{
    const QList<TimelineRow> rows = dayRows();
    TimelineViewState state;
    state.search = QStringLiteral("slack");
    // The search for slack would leave one row, yet the counts cover all three rows and the one
    // Busted camera row: appRows does not apply the search.
    EXPECT_EQ(filterCount(appRows(rows, state), TimelineFilter::All), 3);
    EXPECT_EQ(filterCount(appRows(rows, state), TimelineFilter::Busted), 1);
    // Picking Slack narrows the counts to its single network row.
    state.pickedApp = PickedApp{QStringLiteral("org.slack.zoomless"), QStringLiteral("Slack")};
    EXPECT_EQ(filterCount(appRows(rows, state), TimelineFilter::All), 1);
    EXPECT_EQ(filterCount(appRows(rows, state), TimelineFilter::Network), 1);
    EXPECT_EQ(filterCount(appRows(rows, state), TimelineFilter::Mic), 0);
}

TEST(TimelineViewState, SelectedRowIsTheVisibleRowOfThePickedIdentity)
{
    const QList<TimelineRow> rows = dayRows();
    TimelineViewState state;
    // The second row is the Busted camera row. pickedRow holds its identity, not its position.
    state.pickedRow = rows[1].id();
    ASSERT_TRUE(selectedRow(visibleRows(rows, state), state));
    EXPECT_EQ(selectedRow(visibleRows(rows, state), state)->id(), rows[1].id());
    // Hidden by the search: no selection, but the identity stays for later.
    state.search = QStringLiteral("slack");
    // The search hides the row, so nothing is selected, but pickedRow is left as it was. Clearing
    // the search brings the selection back.
    EXPECT_FALSE(selectedRow(visibleRows(rows, state), state));
    state.search.clear();
    EXPECT_TRUE(selectedRow(visibleRows(rows, state), state));
    // An identity that matches no row selects nothing.
    state.pickedRow = QStringLiteral("gone@1");
    EXPECT_FALSE(selectedRow(visibleRows(rows, state), state));
}

TEST(TimelineViewState, RangePhraseAndScopeLabel)
{
    struct Case
    {
        TimelineRange range;
        TimelineFilter filter;
        const char *phrase;
        const char *scope;
    };
    // With All the scope is the range alone. Any other filter puts the filter's name first and
    // lowercases the range, as in "Busted, past 7 days".
    for (const Case &c : {
             Case{TimelineRange::Day, TimelineFilter::All, "today", "Today"},
             Case{TimelineRange::Week, TimelineFilter::All, "in the past 7 days", "Past 7 days"},
             Case{TimelineRange::Month, TimelineFilter::All, "in the past 30 days", "Past 30 days"},
             Case{TimelineRange::Day, TimelineFilter::Mic, "today", "Microphone, today"},
             Case{TimelineRange::Week, TimelineFilter::Busted, "in the past 7 days", "Busted, past 7 days"},
             Case{TimelineRange::Month, TimelineFilter::Network, "in the past 30 days", "Network, past 30 days"},
             Case{TimelineRange::Day, TimelineFilter::Camera, "today", "Camera, today"},
         }) {
        SCOPED_TRACE(c.scope);
        EXPECT_EQ(rangePhrase(c.range), QString::fromUtf8(c.phrase));
        EXPECT_EQ(scopeLabel(c.range, c.filter), QString::fromUtf8(c.scope));
    }
}

TEST(TimelineViewState, EmptyStates)
{
    const QList<TimelineRow> rows = dayRows();
    const QList<TimelineRow> micOnly = {rows[0]};
    const PickedApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")};
    // A program's name with a line break and a right-to-left override.
    const PickedApp lying{QStringLiteral("/tmp/rec"), QString::fromUtf8("rec\u202Eexe.txt\nsecond")};
    struct Case
    {
        const char *what;
        QList<TimelineRow> rows;
        TimelineRange range;
        TimelineFilter filter;
        const char *search;
        std::optional<PickedApp> picked;
        bool watching;
        const char *title;
        const char *message;
    };
    // Network watch being off wins only for the Network filter. An empty list with no search shows
    // the first-day text. A search is quoted trimmed but in its own case, and its message follows
    // the filter, with All reading "the mic or camera". A picked app's message follows the filter
    // too, and its line break and right-to-left override each become a space. Each empty filter
    // has its own quiet text.
    const QList<Case> cases = {
        {"network off, no network rows", micOnly, TimelineRange::Day, TimelineFilter::Network, "", std::nullopt, false,
         "Network watch is off", "Turn it on in Kivimo's settings, then every app that goes online shows up here."},
        {"nothing loaded",
         {},
         TimelineRange::Day,
         TimelineFilter::All,
         "",
         std::nullopt,
         true,
         "Nothing tapped today. Nice.",
         "When an app opens your mic or camera, it shows up here."},
        {"busted search", rows, TimelineRange::Week, TimelineFilter::Busted, " Teams ", std::nullopt, true,
         "No “Teams” in here", "No app by that name got Busted in the past 7 days."},
        {"mic search", rows, TimelineRange::Day, TimelineFilter::Mic, "teams", std::nullopt, true, "No “teams” in here",
         "No app by that name used the mic today."},
        {"search over all", rows, TimelineRange::Day, TimelineFilter::All, "teams", std::nullopt, true,
         "No “teams” in here", "No app by that name used the mic or camera today."},
        {"picked app", rows, TimelineRange::Day, TimelineFilter::Network, "", zoom, true, "Nothing from Zoom here",
         "Zoom didn't move 1 MB in an hour today."},
        {"picked app, all",
         {rows[2]},
         TimelineRange::Day,
         TimelineFilter::All,
         "",
         zoom,
         true,
         "Nothing from Zoom here",
         "Zoom didn't show up today."},
        {"picked app, camera",
         {rows[2]},
         TimelineRange::Month,
         TimelineFilter::Camera,
         "",
         zoom,
         true,
         "Nothing from Zoom here",
         "Zoom didn't use the camera in the past 30 days."},
        {"picked app with a lying name",
         {rows[2]},
         TimelineRange::Day,
         TimelineFilter::All,
         "",
         lying,
         true,
         "Nothing from rec exe.txt second here",
         "rec exe.txt second didn't show up today."},
        {"busted", micOnly, TimelineRange::Day, TimelineFilter::Busted, "", std::nullopt, true, "Nobody got BUSTED",
         "No app broke the rules today. Nice."},
        {"network quiet", micOnly, TimelineRange::Day, TimelineFilter::Network, "", std::nullopt, true,
         "The network stayed quiet", "No app moved 1 MB or more today."},
        {"mic quiet",
         {rows[2]},
         TimelineRange::Day,
         TimelineFilter::Mic,
         "",
         std::nullopt,
         true,
         "The mic stayed quiet",
         "No app used the mic today."},
        {"camera quiet", micOnly, TimelineRange::Week, TimelineFilter::Camera, "", std::nullopt, true,
         "The camera stayed quiet", "No app used the camera in the past 7 days."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimelineViewState state;
        state.range = c.range;
        state.filter = c.filter;
        state.search = QString::fromUtf8(c.search);
        state.pickedApp = c.picked;
        // watching is passed separately from the state, as the third argument.
        const EmptyState empty = emptyState(c.rows, state, c.watching);
        EXPECT_EQ(empty.title, QString::fromUtf8(c.title));
        EXPECT_EQ(empty.message, QString::fromUtf8(c.message));
    }
}

TEST(TimelineViewState, PickedAppCountText)
{
    // The word is "event" only when the total is one. Zero of zero is still plural.
    EXPECT_EQ(pickedAppCountText(3, 12, TimelineRange::Day), QStringLiteral("3 of 12 events today"));
    EXPECT_EQ(pickedAppCountText(2, 9, TimelineRange::Month), QStringLiteral("2 of 9 events in the past 30 days"));
    EXPECT_EQ(pickedAppCountText(1, 1, TimelineRange::Day), QStringLiteral("1 of 1 event today"));
    EXPECT_EQ(pickedAppCountText(0, 0, TimelineRange::Week), QStringLiteral("0 of 0 events in the past 7 days"));
}

TEST(TimelineViewState, ExportNameUsesTheUtcDate)
{
    // Half an hour after local midnight in Helsinki is still the day before in UTC.
    const Date helsinkiEarly =
        Date(QDateTime(QDate(2026, 3, 11), QTime(0, 30), QTimeZone("Europe/Helsinki")).toSecsSinceEpoch());
    EXPECT_EQ(exportFileName(TimelineRange::Week, helsinkiEarly), QStringLiteral("Kivimo past 7 days 2026-03-10.csv"));
    // Two hours later UTC has reached the same day.
    EXPECT_EQ(exportFileName(TimelineRange::Day, helsinkiEarly + 2 * 3600),
              QStringLiteral("Kivimo today 2026-03-11.csv"));
    EXPECT_EQ(exportFileName(TimelineRange::Month, helsinkiEarly),
              QStringLiteral("Kivimo past 30 days 2026-03-10.csv"));
}

TEST(TimelineViewState, DateLine)
{
    const Date now = localDate(2026, 3, 10, 14, 30);
    // A day shows its weekday and date. A week covers seven days and a month thirty, each counted
    // inclusively up to now's day. The German calendar writes the day first, with a period.
    EXPECT_EQ(dateLine(TimelineRange::Day, now, usCalendar()), QStringLiteral("Tue, Mar 10"));
    EXPECT_EQ(dateLine(TimelineRange::Week, now, usCalendar()), QStringLiteral("Mar 4 – Mar 10"));
    EXPECT_EQ(dateLine(TimelineRange::Month, now, usCalendar()), QStringLiteral("Feb 9 – Mar 10"));
    EXPECT_EQ(dateLine(TimelineRange::Week, now, germanCalendar()), QStringLiteral("4. März – 10. März"));
}
