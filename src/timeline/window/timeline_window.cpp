// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_window.h"

#include <QDir>
#include <QStandardPaths>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store_reader.h"
#include "core/text/text.h"
#include "platform/clock.h"
#include "timeline/model/app_list.h"
#include "timeline/model/csv_export.h"
#include "timeline/model/timeline_group.h"
#include "timeline/window/csv_file.h"
#include "timeline/window/event_row_texts.h"

// Each panel gets its own Calendar built from the window's zone and locale rather than sharing
// m_calendar.
TimelineWindow::TimelineWindow(SensorMonitor &monitor, Store *store, StoreReader &reader, const Defaults &defaults,
                               Clock &clock, Calendar calendar, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_store(store)
    , m_reader(reader)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_list(new TimelineListModel(this))
    , m_filters(new VariantListModel({"filter", "title", "symbol", "count", "selected", "badge"}, this))
    , m_apps(new VariantListModel({"bundleID", "name", "count", "selected"}, this))
    , m_summary(new SummaryPanelModel(this))
    , m_eventPanel(new EventPanelModel(monitor, reader, clock, Calendar(m_calendar.timeZone, m_calendar.locale), *this,
                                       this))
    , m_profilePanel(new ProfilePanelModel(monitor, reader, defaults, clock,
                                           Calendar(m_calendar.timeZone, m_calendar.locale), *this, this))
{
    // now is sampled before the first refresh so the date texts have a moment to describe. The
    // timer itself only runs while the window is active.
    m_now = m_clock.now();
    m_clockTimer.setInterval(ClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &TimelineWindow::tick);
    // A new monitor revision makes the loaded key stale. loadIfStale ignores it while the window
    // is inactive.
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, &TimelineWindow::loadIfStale);
    // A change of network watch alters texts such as the empty state and the summary, not the
    // rows, so it refreshes without reloading.
    connect(&m_monitor, &SensorMonitor::watchingNetworkChanged, this, &TimelineWindow::refresh);
    // This first refresh has no rows yet. Loading starts only once setActive(true) runs.
    refresh();
}

TimelineWindow::~TimelineWindow() = default;

void TimelineWindow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active) {
        // The clock is resampled because the timer was stopped while the window was inactive.
        m_now = m_clock.now();
        m_clockTimer.start();
        refresh();
        // The refresh first brings texts up to date with the clock. The load then runs only if the
        // range or the revision moved while the window was inactive.
        loadIfStale();
    } else {
        m_clockTimer.stop();
    }
    emit activeChanged();
}

QString TimelineWindow::range() const
{
    return rawString(m_state.range);
}

void TimelineWindow::setRange(const QString &range)
{
    // The string is tried as given, then with its first letter upper-cased. A string that parses
    // neither way leaves the range unchanged.
    if (const std::optional<TimelineRange> parsed = parseRaw<TimelineRange>(range))
        setRange(*parsed);
    else if (const std::optional<TimelineRange> lower = parseRaw<TimelineRange>(range.left(1).toUpper() + range.mid(1)))
        setRange(*lower);
}

void TimelineWindow::setRange(TimelineRange range)
{
    TimelineViewState next = m_state;
    next.range = range;
    // The state changes first, so headings change at once. loadIfStale then compares the new range
    // against the loaded key.
    changeState(next);
    loadIfStale();
}

QString TimelineWindow::filter() const
{
    return rawString(m_state.filter);
}

void TimelineWindow::setSearch(const QString &search)
{
    TimelineViewState next = m_state;
    next.search = search;
    changeState(next);
}

QString TimelineWindow::pickedAppBundleID() const
{
    return m_state.pickedApp ? m_state.pickedApp->bundleID : QString();
}

QString TimelineWindow::pickedAppName() const
{
    return m_state.pickedApp ? m_state.pickedApp->name : QString();
}

QString TimelineWindow::selectedRowId() const
{
    return m_selected ? m_selected->id() : QString();
}

QString TimelineWindow::sidePanel() const
{
    return m_sidePanel;
}

void TimelineWindow::setFilter(const QString &filter)
{
    if (const std::optional<TimelineFilter> parsed = parseFilter(filter))
        setFilter(*parsed);
}

void TimelineWindow::setFilter(TimelineFilter filter)
{
    TimelineViewState next = m_state;
    next.filter = filter;
    // A filter change drops the selection, so a row the new filter hides is not left picked.
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindow::togglePickedApp(const QString &bundleID, const QString &name)
{
    TimelineViewState next = m_state;
    // Picking the bundle ID that is already picked unpicks it. The name is kept only for display.
    if (next.pickedApp && next.pickedApp->bundleID == bundleID)
        next.pickedApp.reset();
    else
        next.pickedApp = PickedApp{bundleID, name};
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindow::pickApp(const QString &bundleID, const QString &name)
{
    TimelineViewState next = m_state;
    next.pickedApp = PickedApp{bundleID, name};
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindow::clearPickedApp()
{
    TimelineViewState next = m_state;
    next.pickedApp.reset();
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindow::toggleRow(const QString &rowId)
{
    TimelineViewState next = m_state;
    if (next.pickedRow == rowId)
        next.pickedRow.reset();
    else
        next.pickedRow = rowId;
    changeState(next);
}

void TimelineWindow::showRow(const QString &rowId)
{
    TimelineViewState next = m_state;
    // The filter and search are cleared so they cannot hide the row. The picked app stays as it
    // was.
    next.filter = TimelineFilter::all;
    next.search.clear();
    next.pickedRow = rowId;
    changeState(next);
}

void TimelineWindow::closePanel()
{
    TimelineViewState next = m_state;
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindow::showRow(const TimelineRow &row)
{
    showRow(row.id());
}

std::optional<TimelineRow> TimelineWindow::loadedRow(const EventRecord &event) const
{
    return rowHolding(m_rows, event);
}

void TimelineWindow::exportCSV()
{
    // With nothing visible there is nothing to export, and no signal is sent.
    if (m_visible.isEmpty())
        return;
    // What the press saw is what gets written, whatever changes meanwhile.
    m_exportText = csvText(m_visible, m_calendar);
    // The name is dated by the clock at the moment of the press, not by m_now.
    m_exportName = exportFileName(m_state.range, m_clock.now());
    emit exportRequested(m_exportName);
}

QUrl TimelineWindow::exportFolder() const
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QUrl TimelineWindow::exportSuggestion() const
{
    return QUrl::fromLocalFile(QDir(exportFolder().toLocalFile()).filePath(m_exportName));
}

void TimelineWindow::writeCSV(const QUrl &file)
{
    // exchange empties the snapshot before anything else, so each export writes at most once. A
    // missing snapshot or an empty path ends here with the snapshot already gone.
    const std::optional<QString> text = std::exchange(m_exportText, std::nullopt);
    const QString path = file.toLocalFile();
    if (!text || path.isEmpty())
        return;
    // A non-empty result is an error message, passed on to QML.
    const QString error = writeTextFile(path, *text);
    if (!error.isEmpty())
        emit exportFailed(error);
}

void TimelineWindow::cancelExport()
{
    m_exportText.reset();
}

TimelineWindow::LoadKey TimelineWindow::currentKey() const
{
    // Only the range and the monitor revision trigger a reload. Filter, search and app choices
    // only sift the rows already loaded.
    return {m_state.range, m_monitor.revision()};
}

void TimelineWindow::loadIfStale()
{
    if (!m_active)
        return;
    const LoadKey key = currentKey();
    // If the key matches what is loaded, any request still in flight is abandoned, and takeRows
    // will reject its answer because m_requestedKey no longer equals it.
    if (m_loadedKey == key) {
        // Back to what is on screen: whatever was asked for since is no longer wanted.
        m_requestedKey.reset();
        if (m_loading) {
            m_loading = false;
            emit loadingChanged();
        }
        return;
    }
    // The same load is already in flight, so nothing new is asked.
    if (m_requestedKey == key)
        return;
    m_requestedKey = key;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    // With no store, takeRows runs at once with empty rows, so this key counts as loaded and is
    // not asked again.
    if (!m_store) {
        takeRows(key, LoadedTimeline{});
        return;
    }
    const Date now = m_clock.now();
    // The reader's thread gets a calendar of its own: one is not to be shared.
    m_reader.read(
        this,
        [range = key.range, now, calendar = Calendar(m_calendar.timeZone, m_calendar.locale)](Store &store) {
            // This runs on the reader's thread and uses only the copied range, now and calendar
            // plus the store it is handed, never the window's members.
            return loadTimeline(store, range, now, calendar);
        },
        [this, key](LoadedTimeline loaded) { takeRows(key, std::move(loaded)); });
}

void TimelineWindow::takeRows(const LoadKey &key, LoadedTimeline loaded)
{
    // Suppose the window loaded Day, then asked for Week, then went back to Day. The return to Day
    // resets the request, so when the Week answer arrives it matches neither the current key nor
    // the requested one and is dropped.
    if (key != currentKey() || m_requestedKey != key)
        return; // a later load is on its way
    m_requestedKey.reset();
    m_loadedKey = key;
    m_loading = false;
    m_rows = std::move(loaded.rows);
    m_timeTexts = std::move(loaded.timeTexts);
    m_detailTexts = std::move(loaded.detailTexts);
    // The clock is resampled on arrival, so the texts use the moment the rows came in rather than
    // the moment they were asked for.
    m_now = m_clock.now();
    refresh();
    m_profilePanel->rowsChanged();
    emit rowsChanged();
    // This signal fires every time, since m_loading was true for as long as this request stood.
    emit loadingChanged();
}

void TimelineWindow::tick()
{
    m_now = m_clock.now();
    refresh();
}

void TimelineWindow::changeState(const TimelineViewState &next)
{
    // Equal states do nothing, so repeated setters from QML cause no refresh and no stateChanged.
    if (next == m_state)
        return;
    m_state = next;
    refresh();
    emit stateChanged();
}

void TimelineWindow::refresh()
{
    m_visible = ::visibleRows(m_rows, m_state);
    const std::optional<TimelineRow> selected = ::selectedRow(m_visible, m_state);
    // The comparison is made before the overwrite, so selectedRowChanged fires only when the
    // selection differs.
    const bool selectionMoved = selected != m_selected;
    m_selected = selected;

    Texts texts;
    texts.heading = rangeHeading(m_state.range);
    texts.dateLine = ::dateLine(m_state.range, m_now, m_calendar);
    texts.rangePhrase = ::rangePhrase(m_state.range);
    texts.scopeLabel = ::scopeLabel(m_state.range, m_state.filter);
    texts.visibleCount = int(m_visible.size());
    // The empty state is computed whenever no row is visible, whatever the load's progress.
    if (m_visible.isEmpty())
        texts.empty = ::emptyState(m_rows, m_state, m_monitor.watchingNetwork());
    if (m_state.pickedApp) {
        // The total uses the same filter and search across every app, so it counts the rows the
        // list would show with the app pick cleared.
        TimelineViewState allApps = m_state;
        allApps.pickedApp.reset();
        texts.pickedAppCount =
            ::pickedAppCountText(int(m_visible.size()), int(::visibleRows(m_rows, allApps).size()), m_state.range);
    }

    // Lists and panels are updated before the signals below, so handlers of those signals see them
    // current.
    refreshLists();
    refreshPanels();

    QString side = QStringLiteral("summary");
    if (m_selected)
        side = QStringLiteral("event");
    else if (m_state.pickedApp)
        side = QStringLiteral("profile");
    if (selectionMoved)
        emit selectedRowChanged();
    if (side != m_sidePanel) {
        m_sidePanel = side;
        emit sidePanelChanged();
    }
    // textsChanged fires only when some field differs, which keeps each clock tick from
    // re-emitting unchanged texts.
    if (texts != m_texts) {
        m_texts = texts;
        emit textsChanged();
    }
}

void TimelineWindow::refreshLists()
{
    QList<TimelineListModel::Item> items;
    items.reserve(m_visible.size());
    // Items come out group by group in buildGroups' order, each carrying its group's title.
    for (const TimelineGroup &group : buildGroups(m_visible, m_state.range, m_now, m_calendar)) {
        for (const TimelineRow &row : group.rows) {
            TimelineListModel::Item item;
            item.key = row.id();
            item.group = group.title;
            item.time = rowTime(row);
            item.bundleID = row.bundleID;
            item.name = row.name;
            item.detail = rowDetail(row);
            item.nameFirst = nameComesFirst(row.name);
            item.sensors = sensorTags(row);
            item.flagged = row.flagged;
            item.selected = m_state.pickedRow == item.key;
            items.append(std::move(item));
        }
    }
    m_list->setItems(items);

    // Filter counts use the picked app's rows without the filter or search, so every entry shows
    // its own total for that app.
    const QList<TimelineRow> forApp = ::appRows(m_rows, m_state);
    QList<VariantListModel::Item> filters;
    for (TimelineFilter filter : AllTimelineFilters) {
        filters.append({rawString(filter),
                        {rawString(filter), filterTitle(filter), filterIcon(filter), filterCount(forApp, filter),
                         m_state.filter == filter, filter == TimelineFilter::busted}});
    }
    m_filters->setItems(filters);

    // The sidebar lists apps from all loaded rows, sorted by name with the window's calendar.
    QList<AppListEntry> entries = appList(groupRowsByApp(m_rows));
    sortAppListByName(entries, m_calendar);
    QList<VariantListModel::Item> apps;
    for (const AppListEntry &entry : entries) {
        const bool picked = m_state.pickedApp && m_state.pickedApp->bundleID == entry.bundleID;
        apps.append({entry.bundleID, {entry.bundleID, entry.name, entry.rows, picked}});
    }
    m_apps->setItems(apps);

    // The summary is built from the visible rows, so it follows the filter, search and picked app.
    m_summary->update({m_visible, ::scopeLabel(m_state.range, m_state.filter), ::rangePhrase(m_state.range),
                       !m_monitor.watchingNetwork(), m_state.filter != TimelineFilter::busted},
                      m_now, m_calendar);
}

void TimelineWindow::refreshPanels()
{
    // A panel keeps its last content while closed, so that it does not
    // flash empty as the side panel switches away.
    if (m_selected)
        m_eventPanel->setRow(*m_selected);
    if (m_state.pickedApp)
        m_profilePanel->setBundleID(m_state.pickedApp->bundleID);
}

QString TimelineWindow::rowTime(const TimelineRow &row)
{
    const QString key = row.id();
    auto it = m_timeTexts.constFind(key);
    if (it != m_timeTexts.constEnd())
        return *it;
    // A missing text is made and kept, so each id is formatted once until the next load replaces
    // m_timeTexts.
    return *m_timeTexts.insert(key, timeText(row.start, false, m_calendar));
}

QString TimelineWindow::rowDetail(const TimelineRow &row)
{
    // An open row's duration grows with the clock: never kept.
    if (!row.end)
        return detailLine(row, m_now, m_calendar);
    const QString key = row.id();
    auto it = m_detailTexts.constFind(key);
    if (it != m_detailTexts.constEnd())
        return *it;
    // Only ended rows reach this point, so only a detail that can no longer change is kept, and it
    // stays until the next load replaces m_detailTexts.
    return *m_detailTexts.insert(key, detailLine(row, m_now, m_calendar));
}
