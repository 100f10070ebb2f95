// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/event_panel_model.h"
#include "timeline/panels/panel_actions.h"
#include "timeline/panels/profile_panel_model.h"
#include "timeline/panels/summary_panel_model.h"
#include "timeline/window/timeline_export.h"
#include "timeline/window/timeline_filter.h"
#include "timeline/window/timeline_list_model.h"
#include "timeline/window/timeline_load.h"
#include "timeline/window/timeline_view.h"
#include "timeline/window/timeline_view_state.h"
#include "timeline/panels/variant_list_model.h"
#include "timeline/window/view_builder.h"

class Clock;
class Defaults;
class SensorMonitor;
class Store;
class StoreReader;

// The Timeline window's state: the range, filter, search, picked app and
// selected row the user chose, the rows of the range as the last load left
// them, and everything the window shows of them. Loads run on the store
// reader's thread; an answer for a range or revision no longer current is
// dropped. What the window shows of the rows is built on a thread of its own
// after each load, change of state and clock tick, together with the plan
// by which the list takes it in; what it replaces is freed on that thread
// too. It hosts the event panel of the picked row and the profile panel of
// the picked app.
class TimelineWindowModel final : public QObject, public PanelActions
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(TimelineRanges::Range range READ range WRITE setRange NOTIFY stateChanged)
    Q_PROPERTY(TimelineFilters::Filter filter READ filter WRITE setFilter NOTIFY stateChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY stateChanged)
    Q_PROPERTY(bool hasPickedApp READ hasPickedApp NOTIFY stateChanged)
    Q_PROPERTY(QString pickedAppBundleID READ pickedAppBundleID NOTIFY stateChanged)
    Q_PROPERTY(QString pickedAppName READ pickedAppName NOTIFY stateChanged)
    Q_PROPERTY(QString selectedRowId READ selectedRowId NOTIFY selectedRowChanged)
    Q_PROPERTY(SidePanel::Kind sidePanel READ sidePanel NOTIFY sidePanelChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(TimelineTexts texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(TimelineExport *csvExport READ csvExport CONSTANT)
    Q_PROPERTY(TimelineListModel *list READ list CONSTANT)
    Q_PROPERTY(VariantListModel *filters READ filters CONSTANT)
    Q_PROPERTY(VariantListModel *apps READ apps CONSTANT)
    Q_PROPERTY(SummaryPanelModel *summary READ summary CONSTANT)
    Q_PROPERTY(EventPanelModel *eventPanel READ eventPanel CONSTANT)
    Q_PROPERTY(ProfilePanelModel *profilePanel READ profilePanel CONSTANT)

public:
    // How often open rows' durations and the summary move on without a reload.
    static constexpr int ClockIntervalMs = 30'000;
    // How long a closed window keeps its rows: one opened again at once
    // shows them without a load.
    static constexpr int KeepRowsHiddenMs = 5'000;
    // How many apps the sidebar gains in one turn of the event loop.
    static constexpr int NewAppsPerTurn = 6;

    // store: null when the database failed to open; then the window stays empty.
    // calendar: the zone and locale of the window's texts. An empty zone is
    // the system's current zone, taken afresh at each load of the list (a
    // change of zone reloads) and of its panels, and at each export, so a
    // laptop that travels needs no restart.
    // Every reference must outlive the window.
    TimelineWindowModel(SensorMonitor &monitor, Store *store, StoreReader &reader, const Defaults &defaults,
                        Clock &clock, Calendar calendar, QObject *parent = nullptr);
    ~TimelineWindowModel() override;

    // While the window is shown it loads on every change of range or
    // revision and runs its clock; hidden, it does neither, and once hidden
    // for KeepRowsHiddenMs it lets go of its rows until it is shown again.
    bool active() const { return m_active; }
    void setActive(bool active);
    void setKeepRowsHiddenMs(int ms) { m_letGoTimer.setInterval(ms); }

    TimelineRange range() const { return m_state.range; }
    void setRange(TimelineRange range);
    TimelineFilter filter() const { return m_state.filter; }
    void setFilter(TimelineFilter filter);
    QString search() const { return m_state.search; }
    void setSearch(const QString &search);
    bool hasPickedApp() const { return m_state.pickedApp.has_value(); }
    QString pickedAppBundleID() const;
    QString pickedAppName() const;
    QString selectedRowId() const;
    // "event", "profile" or "summary".
    SidePanel::Kind sidePanel() const { return m_sidePanel; }
    // From the ask for a range's rows until they are on screen.
    bool loading() const { return m_loading; }
    // Whether a change is still on its way to the screen.
    bool building() const { return m_building || m_buildWanted || m_appsPending; }
    // The heading and everything under it describe the rows on screen: while
    // another range loads they keep describing the range those rows are of.
    // Until the first answer (texts().loaded) the window shows no empty state
    // and no summary.
    const TimelineTexts &texts() const { return m_texts; }
    // Writes the rows on screen, with the save dialog.
    TimelineExport *csvExport() const { return m_export; }

    TimelineListModel *list() const { return m_list; }
    VariantListModel *filters() const { return m_filters; }
    VariantListModel *apps() const { return m_apps; }
    SummaryPanelModel *summary() const { return m_summary; }
    EventPanelModel *eventPanel() const { return m_eventPanel; }
    ProfilePanelModel *profilePanel() const { return m_profilePanel; }

    // For the event and profile panels.
    Store *store() const { return m_store; }
    SensorMonitor &monitor() const { return m_monitor; }
    const TimelineViewState &state() const { return m_state; }
    const QList<TimelineRow> &rows() const { return m_rows; }
    const QList<TimelineRow> &visibleRows() const { return m_visible; }
    std::optional<TimelineRow> selectedRow() const { return m_selected; }
    std::optional<PickedApp> pickedApp() const { return m_state.pickedApp; }
    Date now() const { return m_now; }

    // The actions of the window's buttons and panels.
    Q_INVOKABLE void togglePickedApp(const QString &bundleID, const QString &name);
    Q_INVOKABLE void pickApp(const QString &bundleID, const QString &name);
    Q_INVOKABLE void clearPickedApp();
    Q_INVOKABLE void toggleRow(const QString &rowId);
    void showRow(const QString &rowId);
    void closePanel() override;
    void showRow(const TimelineRow &row) override;
    std::optional<TimelineRow> loadedRow(const EventRecord &event) const override;

    // What the clock does every ClockIntervalMs while the window is shown:
    // now moves on and everything shown follows.
    void tick();

signals:
    void activeChanged();
    // Range, filter, search, picked app or picked row.
    void stateChanged();
    void selectedRowChanged();
    void sidePanelChanged();
    void loadingChanged();
    void textsChanged();
    // The rows of the last load are on screen.
    void rowsChanged();

private:
    // What the loaded rows stand for.
    struct LoadKey
    {
        TimelineRange range = TimelineRange::Day;
        qint64 revision = 0;
        // The zone the rows' days and times are in.
        QString timeZone;

        bool operator==(const LoadKey &) const = default;
    };

    // The calendar of this moment: the given zone, or the system's current one.
    Calendar currentCalendar() const;
    LoadKey currentKey() const;
    void loadIfStale();
    void takeRows(const LoadKey &key, LoadedTimeline loaded);
    // Frees the rows and what is built of them, for a window no longer shown.
    void letGoOfRows();
    void changeState(const TimelineViewState &next);
    // Rebuilds everything shown from the state, the rows and now.
    void refresh();
    void startBuild();
    void show(TimelineView view, bool withNewRows, TimelineRange range);
    // Brings the sidebar's apps towards m_appsWanted, a few new ones per turn.
    void showApps();
    // Hands the picked row and app to their panels.
    void refreshPanels();
    // Only the panel on screen in a shown window reads and ticks.
    void showPanels();

    SensorMonitor &m_monitor;
    Store *m_store;
    StoreReader &m_reader;
    Clock &m_clock;
    const Calendar m_calendar;

    TimelineViewState m_state;
    // The last load's rows and texts, on screen or on their way.
    LoadedTimeline m_loaded;
    // The rows on screen.
    QList<TimelineRow> m_rows;
    QList<TimelineRow> m_visible;
    std::optional<TimelineRow> m_selected;
    Date m_now = 0;
    bool m_active = false;
    bool m_loading = false;
    std::optional<LoadKey> m_loadedKey;
    std::optional<LoadKey> m_requestedKey;
    // Whether m_loaded holds rows not yet on screen.
    bool m_rowsWaiting = false;
    bool m_building = false;
    bool m_buildWanted = false;
    TimelineTexts m_texts;
    QList<VariantListItem> m_appsWanted;
    // A turn that adds more apps is on its way.
    bool m_appsPending = false;
    // The range of the rows on screen.
    TimelineRange m_shownRange = TimelineRange::Day;
    SidePanel::Kind m_sidePanel = SidePanel::Kind::Summary;

    TimelineListModel *m_list;
    VariantListModel *m_filters;
    VariantListModel *m_apps;
    SummaryPanelModel *m_summary;
    EventPanelModel *m_eventPanel;
    ProfilePanelModel *m_profilePanel;
    TimelineExport *m_export;
    QTimer m_clockTimer;
    QTimer m_letGoTimer;
    // Last, so that its thread is gone before anything it answers to.
    ViewBuilder m_builder;
};
