// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_window_model.h"

#include <QSet>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store_reader.h"
#include "platform/clock.h"
#include "timeline/model/current_zone.h"
#include "core/text/text.h"

TimelineWindowModel::TimelineWindowModel(SensorMonitor &monitor, Store *store, StoreReader &reader,
                                         const Defaults &defaults, Clock &clock, Calendar calendar, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_store(store)
    , m_reader(reader)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_list(new TimelineListModel(this))
    , m_filters(new VariantListModel({"filter", "title", "symbol", "count", "selected", "badge", "kind"}, this))
    , m_apps(new VariantListModel({"bundleID", "name", "count", "selected"}, this))
    , m_summary(new SummaryPanelModel(this))
    , m_eventPanel(
          new EventPanelModel(monitor, reader, clock, Calendar(m_calendar.timeZone, m_calendar.locale), *this, this))
    , m_profilePanel(new ProfilePanelModel(monitor, reader, defaults, clock,
                                           Calendar(m_calendar.timeZone, m_calendar.locale), *this, this))
    , m_export(new TimelineExport(
          clock,
          [this] {
              return ExportRows{m_visible, m_shownRange, currentCalendar()};
          },
          this))
{
    connect(this, &TimelineWindowModel::textsChanged, m_export,
            [this] { m_export->setEnabled(m_texts.visibleCount > 0); });
    m_now = m_clock.now();
    showPanels();
    m_clockTimer.setInterval(ClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &TimelineWindowModel::tick);
    m_letGoTimer.setSingleShot(true);
    m_letGoTimer.setInterval(KeepRowsHiddenMs);
    connect(&m_letGoTimer, &QTimer::timeout, this, &TimelineWindowModel::letGoOfRows);
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, &TimelineWindowModel::loadIfStale);
    connect(&m_monitor, &SensorMonitor::watchingNetworkChanged, this, &TimelineWindowModel::refresh);
    // The sidebar's five buttons are there from the start, with no counts
    // yet: a scene made now lays them out before the first view arrives.
    const TimelineView empty = buildTimelineView({{}, {}, {}, m_state, m_now, m_monitor.watchingNetwork(), false, {}},
                                                 Calendar(QString(), m_calendar.locale));
    m_filters->setItems(empty.filters);
    refresh();
}

TimelineWindowModel::~TimelineWindowModel() = default;

void TimelineWindowModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active) {
        m_letGoTimer.stop();
        m_now = m_clock.now();
        m_clockTimer.start();
        refresh();
        loadIfStale();
    } else {
        m_clockTimer.stop();
        m_letGoTimer.start();
    }
    showPanels();
    emit activeChanged();
}

void TimelineWindowModel::setRange(TimelineRange range)
{
    TimelineViewState next = m_state;
    next.range = range;
    changeState(next);
    loadIfStale();
}

void TimelineWindowModel::setSearch(const QString &search)
{
    TimelineViewState next = m_state;
    next.search = search;
    changeState(next);
}

QString TimelineWindowModel::pickedAppBundleID() const
{
    return m_state.pickedApp ? m_state.pickedApp->bundleID : QString();
}

QString TimelineWindowModel::pickedAppName() const
{
    return m_state.pickedApp ? shownName(m_state.pickedApp->name) : QString();
}

QString TimelineWindowModel::selectedRowId() const
{
    return m_selected ? m_selected->id() : QString();
}

void TimelineWindowModel::setFilter(TimelineFilter filter)
{
    TimelineViewState next = m_state;
    next.filter = filter;
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindowModel::togglePickedApp(const QString &bundleID, const QString &name)
{
    TimelineViewState next = m_state;
    if (next.pickedApp && next.pickedApp->bundleID == bundleID)
        next.pickedApp.reset();
    else
        next.pickedApp = PickedApp{bundleID, name};
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindowModel::pickApp(const QString &bundleID, const QString &name)
{
    TimelineViewState next = m_state;
    next.pickedApp = PickedApp{bundleID, name};
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindowModel::clearPickedApp()
{
    TimelineViewState next = m_state;
    next.pickedApp.reset();
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindowModel::toggleRow(const QString &rowId)
{
    TimelineViewState next = m_state;
    if (next.pickedRow == rowId)
        next.pickedRow.reset();
    else
        next.pickedRow = rowId;
    changeState(next);
}

void TimelineWindowModel::showRow(const QString &rowId)
{
    TimelineViewState next = m_state;
    next.filter = TimelineFilter::All;
    next.search.clear();
    next.pickedRow = rowId;
    changeState(next);
}

void TimelineWindowModel::closePanel()
{
    TimelineViewState next = m_state;
    next.pickedRow.reset();
    changeState(next);
}

void TimelineWindowModel::showRow(const TimelineRow &row)
{
    showRow(row.id());
}

std::optional<TimelineRow> TimelineWindowModel::loadedRow(const EventRecord &event) const
{
    return rowHolding(m_rows, event);
}

Calendar TimelineWindowModel::currentCalendar() const
{
    return withCurrentZone(Calendar(m_calendar.timeZone, m_calendar.locale));
}

TimelineWindowModel::LoadKey TimelineWindowModel::currentKey() const
{
    return {m_state.range, m_monitor.revision(), currentCalendar().timeZone};
}

void TimelineWindowModel::loadIfStale()
{
    if (!m_active)
        return;
    const LoadKey key = currentKey();
    if (m_loadedKey == key) {
        // Back to what is on screen: whatever was asked for since is no longer wanted.
        m_requestedKey.reset();
        if (m_loading && !m_rowsWaiting) {
            m_loading = false;
            emit loadingChanged();
        }
        return;
    }
    if (m_requestedKey == key)
        return;
    m_requestedKey = key;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    if (!m_store) {
        takeRows(key, LoadedTimeline{});
        return;
    }
    const Date now = m_clock.now();
    // The reader's thread gets a calendar of its own: one is not to be shared.
    m_reader.read(
        this,
        [range = key.range, now, calendar = Calendar(key.timeZone, m_calendar.locale)](Store &store) {
            return loadTimeline(store, range, now, calendar);
        },
        [this, key](LoadedTimeline loaded) { takeRows(key, std::move(loaded)); });
}

void TimelineWindowModel::takeRows(const LoadKey &key, LoadedTimeline loaded)
{
    if (key != currentKey() || m_requestedKey != key)
        return; // a later load is on its way
    m_requestedKey.reset();
    m_loadedKey = key;
    m_builder.drop(std::exchange(m_loaded, std::move(loaded)));
    m_rowsWaiting = true;
    m_now = m_clock.now();
    refresh();
}

void TimelineWindowModel::letGoOfRows()
{
    // A month at a year of history is tens of megabytes of rows and list
    // entries, which a window closed for the rest of the day has no use for.
    // The range, filter, search, picked app and row stay; the next show
    // loads afresh.
    m_loadedKey.reset();
    m_requestedKey.reset();
    m_rowsWaiting = false;
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
    QList<TimelineListItem> oldItems = m_list->setItems({});
    m_builder.drop(std::exchange(m_loaded, {}), std::exchange(m_rows, {}), std::exchange(m_visible, {}),
                   std::move(oldItems));
    // The reader's page cache holds a month's pages too; its freed memory
    // goes back with the rows'.
    m_reader.read(
        this,
        [](Store &store) {
            store.releaseMemory();
            return true;
        },
        [this](bool) {
            if (!m_active)
                m_builder.giveBackFreedMemory();
        });
    // What is shown follows: nothing is said about rows that are not there.
    refresh();
}

void TimelineWindowModel::tick()
{
    m_now = m_clock.now();
    refresh();
    // The zone may have changed since the last load.
    loadIfStale();
}

void TimelineWindowModel::changeState(const TimelineViewState &next)
{
    if (next == m_state)
        return;
    m_state = next;
    refresh();
    emit stateChanged();
}

void TimelineWindowModel::refresh()
{
    m_buildWanted = true;
    startBuild();
}

void TimelineWindowModel::startBuild()
{
    // One build at a time: the one on its way starts the next when it answers.
    if (m_building || !m_buildWanted)
        return;
    m_buildWanted = false;
    m_building = true;
    const bool withNewRows = m_rowsWaiting;
    // Until another range's rows are in, the view is of the range they are of.
    TimelineViewState shown = m_state;
    QString timeZone = currentCalendar().timeZone;
    if (m_loadedKey) {
        shown.range = m_loadedKey->range;
        timeZone = m_loadedKey->timeZone;
    }
    const TimelineRange range = shown.range;
    TimelineViewInput input{m_loaded.rows, m_loaded.timeTexts,          m_loaded.detailTexts,    std::move(shown),
                            m_now,         m_monitor.watchingNetwork(), m_loadedKey.has_value(), m_list->items()};
    m_builder.build(this, std::move(input), Calendar(timeZone, m_calendar.locale),
                    [this, withNewRows, range](TimelineView view) {
                        m_building = false;
                        // Something changed meanwhile: only the newest view goes on screen.
                        if (m_buildWanted) {
                            m_builder.drop(std::move(view));
                            startBuild();
                            return;
                        }
                        show(std::move(view), withNewRows, range);
                    });
}

void TimelineWindowModel::show(TimelineView view, bool withNewRows, TimelineRange range)
{
    m_shownRange = range;
    // What this replaces is freed on the builder's thread, at the end.
    QList<TimelineRow> oldRows;
    if (withNewRows) {
        m_rowsWaiting = false;
        oldRows = std::exchange(m_rows, m_loaded.rows);
    }
    QList<TimelineRow> oldVisible = std::exchange(m_visible, std::move(view.visible));
    const bool selectionMoved = view.selected != m_selected;
    m_selected = std::move(view.selected);

    QList<TimelineListItem> oldItems = m_list->setItems(view.items, std::exchange(view.itemsBase, {}), view.itemsPlan);
    m_filters->setItems(view.filters);
    m_appsWanted = std::move(view.apps);
    showApps();
    m_summary->show(view.summary);
    refreshPanels();

    if (selectionMoved)
        emit selectedRowChanged();
    if (view.sidePanel != m_sidePanel) {
        m_sidePanel = view.sidePanel;
        showPanels();
        emit sidePanelChanged();
    }
    if (view.texts != m_texts) {
        m_texts = std::move(view.texts);
        emit textsChanged();
    }
    if (withNewRows) {
        m_profilePanel->rowsChanged();
        emit rowsChanged();
        // Unless another range or revision was asked for meanwhile.
        if (m_loading && !m_requestedKey) {
            m_loading = false;
            emit loadingChanged();
        }
    }
    m_builder.drop(std::move(oldRows), std::move(oldVisible), std::move(oldItems), std::move(view));
    if (!m_active)
        m_builder.giveBackFreedMemory();
}

void TimelineWindowModel::showApps()
{
    // Each new app is a button made on the GUI thread: a day's two apps
    // becoming a month's thirty would hold it for tens of milliseconds, so
    // the sidebar takes a few new ones per turn of the event loop.
    QSet<QString> shown;
    for (const VariantListItem &item : m_apps->items())
        shown.insert(item.key);
    QList<VariantListItem> next;
    int added = 0;
    bool more = false;
    for (const VariantListItem &item : std::as_const(m_appsWanted)) {
        if (shown.contains(item.key)) {
            next.append(item);
        } else if (added < NewAppsPerTurn) {
            next.append(item);
            ++added;
        } else {
            more = true;
        }
    }
    m_apps->setItems(next);
    if (!more) {
        m_appsPending = false;
        return;
    }
    if (!m_appsPending) {
        m_appsPending = true;
        QTimer::singleShot(0, this, [this] {
            m_appsPending = false;
            showApps();
        });
    }
}

void TimelineWindowModel::showPanels()
{
    m_eventPanel->setShown(m_active && m_sidePanel == SidePanel::Kind::Event);
    m_profilePanel->setShown(m_active && m_sidePanel == SidePanel::Kind::Profile);
}

void TimelineWindowModel::refreshPanels()
{
    // A panel keeps its last content while closed, so that it does not
    // flash empty as the side panel switches away.
    if (m_selected)
        m_eventPanel->setRow(*m_selected);
    if (m_state.pickedApp)
        m_profilePanel->setBundleID(m_state.pickedApp->bundleID);
}
