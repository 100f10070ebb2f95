// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_view.h"

#include "core/text/text.h"
#include "timeline/model/app_list.h"
#include "timeline/model/timeline_group.h"
#include "timeline/window/event_row_texts.h"

namespace {

QString rowTime(const TimelineViewInput &input, const TimelineRow &row, const Calendar &calendar)
{
    // The load's text is used when it has one. Otherwise the start time is formatted here, which
    // gives the same text without keeping it.
    const auto it = input.timeTexts.constFind(row.id());
    return it != input.timeTexts.constEnd() ? *it : timeText(row.start, false, calendar);
}

QString rowDetail(const TimelineViewInput &input, const TimelineRow &row, const Calendar &calendar)
{
    // An open row's duration grows with the clock: never kept.
    if (row.end) {
        const auto it = input.detailTexts.constFind(row.id());
        if (it != input.detailTexts.constEnd())
            return *it;
    }
    // Open rows, and any ended row the load made no text for, get their detail from input.now. An
    // open row's duration is therefore as of this build.
    return detailLine(row, input.now, calendar);
}

QList<TimelineListItem> listItems(const TimelineViewInput &input, const QList<TimelineRow> &visible,
                                  const Calendar &calendar)
{
    const TimelineViewState &state = input.state;
    QList<TimelineListItem> items;
    items.reserve(visible.size());
    // Items follow buildGroups' order, group by group, so each item repeats its group's title. The
    // reserve is the visible count because every visible row becomes one item.
    for (const TimelineGroup &group : buildGroups(visible, state.range, input.now, calendar)) {
        for (const TimelineRow &row : group.rows) {
            TimelineListItem item;
            item.key = row.id();
            item.group = group.title;
            item.time = rowTime(input, row, calendar);
            item.bundleID = row.bundleID;
            item.name = shownName(row.name);
            item.detail = rowDetail(input, row, calendar);
            item.nameFirst = nameComesFirst(row.name);
            item.sensors = sensorTags(row);
            item.flagged = row.flagged;
            // The mark comes from comparing the item's key with the picked id, so no lookup of the
            // selected row is needed.
            item.selected = state.pickedRow == item.key;
            items.append(std::move(item));
        }
    }
    return items;
}

QList<VariantListItem> filterItems(const TimelineViewInput &input)
{
    // Counts come from the picked app's rows with neither the current filter nor the search
    // applied. Each entry therefore shows how many of that app's rows its filter would pass.
    const QList<TimelineRow> forApp = ::appRows(input.rows, input.state);
    QList<VariantListItem> filters;
    for (TimelineFilter filter : AllTimelineFilters) {
        // The key and the first value are both the raw name. The values follow the order of the
        // filter model's roles declared in TimelineWindow, and only the Busted entry gets its last
        // flag set.
        filters.append({rawString(filter),
                        {rawString(filter), filterTitle(filter), filterIcon(filter), filterCount(forApp, filter),
                         input.state.filter == filter, filter == TimelineFilter::Busted, int(filter)}});
    }
    return filters;
}

QList<VariantListItem> appItems(const TimelineViewInput &input, const Calendar &calendar)
{
    // Apps are listed from every loaded row, not just the visible ones, so the sidebar keeps all
    // apps whatever the filter or search.
    QList<AppListEntry> entries = appList(groupRowsByApp(input.rows));
    sortAppListByName(entries, calendar);
    QList<VariantListItem> apps;
    for (const AppListEntry &entry : entries) {
        // The match is by bundle identifier alone, so a different display name does not lose the
        // pick.
        const bool picked = input.state.pickedApp && input.state.pickedApp->bundleID == entry.bundleID;
        apps.append({entry.bundleID, {entry.bundleID, shownName(entry.name), entry.rows, picked}});
    }
    return apps;
}

} // namespace

TimelineView buildTimelineView(const TimelineViewInput &input, const Calendar &calendar)
{
    const TimelineViewState &state = input.state;
    TimelineView view;
    // The calendar's locale decides how the name search folds letter case.
    view.visible = ::visibleRows(input.rows, state, calendar.locale);
    view.selected = ::selectedRow(view.visible, state);

    TimelineTexts &texts = view.texts;
    texts.heading = rangeHeading(state.range);
    texts.dateLine = ::dateLine(state.range, input.now, calendar);
    texts.rangePhrase = ::rangePhrase(state.range);
    texts.scopeLabel = ::scopeLabel(state.range, state.filter);
    texts.visibleCount = int(view.visible.size());
    texts.loaded = input.loaded;
    // Before the first load answers, the empty state stays blank, so a window that is still
    // loading never claims there is nothing.
    if (view.visible.isEmpty() && input.loaded)
        texts.empty = ::emptyState(input.rows, state, input.watchingNetwork);
    if (state.pickedApp) {
        // The total is what the same filter and search would show for every app. For example, 3
        // visible of 12 on the day range gives "3 of 12 events today".
        TimelineViewState allApps = state;
        allApps.pickedApp.reset();
        texts.pickedAppCount = ::pickedAppCountText(
            int(view.visible.size()), int(::visibleRows(input.rows, allApps, calendar.locale).size()), state.range);
    }

    view.items = listItems(input, view.visible, calendar);
    view.itemsBase = input.shownItems;
    // The plan is worked out against the items on screen when the build began, and itemsBase keeps
    // them beside it so the plan's starting point travels with it.
    view.itemsPlan = TimelineListModel::plan(view.itemsBase, view.items);
    view.filters = filterItems(input);
    view.apps = appItems(input, calendar);
    view.summary = SummaryPanelModel::build({view.visible, texts.scopeLabel, texts.rangePhrase, !input.watchingNetwork,
                                             state.filter != TimelineFilter::Busted},
                                            input.now, calendar);

    // The event panel comes before the profile panel, which comes before the summary: a selected
    // row with an app picked shows the event panel.
    view.sidePanel = SidePanel::Kind::Summary;
    if (view.selected)
        view.sidePanel = SidePanel::Kind::Event;
    else if (state.pickedApp)
        view.sidePanel = SidePanel::Kind::Profile;
    return view;
}
