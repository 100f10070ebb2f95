// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/event_panel_model.h"
#include "timeline/panels/panel_actions.h"
#include "timeline/panels/profile_panel_model.h"
#include "timeline/panels/summary_panel_model.h"
#include "timeline/window/timeline_list_model.h"
#include "timeline/window/timeline_load.h"
#include "timeline/window/timeline_view.h"
#include "timeline/window/timeline_view_state.h"
#include "timeline/panels/variant_list_model.h"
#include "timeline/window/view_builder.h"

class Clock;
class Defaults;
class SavePanel;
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
    Q_PROPERTY(QString range READ range WRITE setRange NOTIFY stateChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY stateChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY stateChanged)
    Q_PROPERTY(bool hasPickedApp READ hasPickedApp NOTIFY stateChanged)
    Q_PROPERTY(QString pickedAppBundleID READ pickedAppBundleID NOTIFY stateChanged)
    Q_PROPERTY(QString pickedAppName READ pickedAppName NOTIFY stateChanged)
    Q_PROPERTY(QString pickedRow READ pickedRowText NOTIFY stateChanged)
    Q_PROPERTY(QString selectedRowId READ selectedRowId NOTIFY selectedRowChanged)
    Q_PROPERTY(SidePanel::Kind sidePanel READ sidePanel NOTIFY sidePanelChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY textsChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY textsChanged)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY textsChanged)
    Q_PROPERTY(QString rangePhrase READ rangePhrase NOTIFY textsChanged)
    Q_PROPERTY(QString scopeLabel READ scopeLabel NOTIFY textsChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY textsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY textsChanged)
    Q_PROPERTY(QString pickedAppCountText READ pickedAppCountText NOTIFY textsChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY textsChanged)
    Q_PROPERTY(QString exportName READ exportName NOTIFY exportRequested)
    Q_PROPERTY(QUrl exportFolder READ exportFolder NOTIFY exportRequested)
    Q_PROPERTY(QUrl exportSuggestion READ exportSuggestion NOTIFY exportRequested)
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

    QString range() const;
    void setRange(const QString &range);
    void setRange(TimelineRange range);
    QString filter() const;
    QString search() const { return m_state.search; }
    void setSearch(const QString &search);
    bool hasPickedApp() const { return m_state.pickedApp.has_value(); }
    QString pickedAppBundleID() const;
    QString pickedAppName() const;
    QString pickedRowText() const { return m_state.pickedRow.value_or(QString()); }
    QString selectedRowId() const;
    // "event", "profile" or "summary".
    SidePanel::Kind sidePanel() const { return m_sidePanel; }
    // From the ask for a range's rows until they are on screen.
    bool loading() const { return m_loading; }
    // Whether a change is still on its way to the screen.
    bool building() const { return m_building || m_buildWanted || m_appsPending; }
    // Whether what is shown stands for a load. Until the first answer the
    // window shows no empty state and no summary.
    bool loaded() const { return m_texts.loaded; }

    // The heading and everything under it describe the rows on screen: while
    // another range loads they keep describing the range those rows are of.
    QString heading() const { return m_texts.heading; }
    QString dateLine() const { return m_texts.dateLine; }
    QString rangePhrase() const { return m_texts.rangePhrase; }
    QString scopeLabel() const { return m_texts.scopeLabel; }
    int visibleCount() const { return m_texts.visibleCount; }
    QString emptyTitle() const { return m_texts.empty.title; }
    QString emptyMessage() const { return m_texts.empty.message; }
    QString pickedAppCountText() const { return m_texts.pickedAppCount; }
    bool canExport() const { return m_texts.visibleCount > 0; }
    QString exportName() const { return m_exportName; }
    // Where the save dialog starts: the documents folder.
    QUrl exportFolder() const;
    QUrl exportSuggestion() const;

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
    Q_INVOKABLE void setFilter(const QString &filter);
    void setFilter(TimelineFilter filter);
    Q_INVOKABLE void togglePickedApp(const QString &bundleID, const QString &name);
    Q_INVOKABLE void pickApp(const QString &bundleID, const QString &name);
    Q_INVOKABLE void clearPickedApp();
    Q_INVOKABLE void toggleRow(const QString &rowId);
    Q_INVOKABLE void showRow(const QString &rowId);
    Q_INVOKABLE void closePanel() override;
    void showRow(const TimelineRow &row) override;
    std::optional<TimelineRow> loadedRow(const EventRecord &event) const override;

    // Snapshots the visible rows as CSV (exportRequested) and asks the save
    // dialog for a file; writeCSV then writes that snapshot, cancelExport drops it.
    Q_INVOKABLE void exportCSV();
    // The save dialog that exportCSV opens, which answers with writeCSV,
    // cancelExport or exportFailed. It must outlive the window.
    void setSavePanel(SavePanel *panel);
    Q_INVOKABLE void writeCSV(const QUrl &file);
    Q_INVOKABLE void cancelExport();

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
    void exportRequested(const QString &suggestedName);
    // The system's description of a failed export write.
    void exportFailed(const QString &error);

private:
    // What the loaded rows stand for.
    struct LoadKey
    {
        TimelineRange range = TimelineRange::day;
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
    TimelineRange m_shownRange = TimelineRange::day;
    SidePanel::Kind m_sidePanel = SidePanel::Kind::Summary;

    QString m_exportName;
    std::optional<QString> m_exportText;
    QPointer<SavePanel> m_savePanel;

    TimelineListModel *m_list;
    VariantListModel *m_filters;
    VariantListModel *m_apps;
    SummaryPanelModel *m_summary;
    EventPanelModel *m_eventPanel;
    ProfilePanelModel *m_profilePanel;
    QTimer m_clockTimer;
    QTimer m_letGoTimer;
    // Last, so that its thread is gone before anything it answers to.
    ViewBuilder m_builder;
};
