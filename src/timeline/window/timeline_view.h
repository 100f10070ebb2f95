// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/summary_panel_model.h"
#include "timeline/window/side_panel.h"
#include "timeline/window/timeline_list_model.h"
#include "timeline/window/timeline_view_state.h"
#include "timeline/panels/variant_list_model.h"

// The texts above and beside the list, which change together: one value for QML.
struct TimelineTexts
{
    Q_GADGET
    QML_VALUE_TYPE(timelineTexts)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QString dateLine MEMBER dateLine)
    Q_PROPERTY(QString rangePhrase MEMBER rangePhrase)
    Q_PROPERTY(QString scopeLabel MEMBER scopeLabel)
    Q_PROPERTY(int visibleCount MEMBER visibleCount)
    Q_PROPERTY(QString emptyTitle READ emptyTitle)
    Q_PROPERTY(QString emptyMessage READ emptyMessage)
    Q_PROPERTY(QString pickedAppCount MEMBER pickedAppCount)
    Q_PROPERTY(bool loaded MEMBER loaded)

public:
    QString emptyTitle() const { return empty.title; }
    QString emptyMessage() const { return empty.message; }

    QString heading;
    QString dateLine;
    QString rangePhrase;
    QString scopeLabel;
    int visibleCount = 0;
    EmptyState empty;
    QString pickedAppCount;
    // Whether the rows are a load's answer. Before the first answer the
    // window states nothing about them: no empty state, no summary.
    bool loaded = false;

    bool operator==(const TimelineTexts &) const = default;
};

// What a view is built from: the loaded rows with the texts the load made
// for them, the user's choices and the moment.
struct TimelineViewInput
{
    QList<TimelineRow> rows;
    // By TimelineRow::id: the start time, and the detail of ended rows.
    QHash<QString, QString> timeTexts;
    QHash<QString, QString> detailTexts;
    // The range is the one the rows were loaded for, whatever the user has
    // picked since: a view never describes rows it does not have.
    TimelineViewState state;
    Date now = 0;
    bool watchingNetwork = false;
    bool loaded = false;
    // The list's rows on screen as the build starts: the new rows' hand-over
    // to the list is planned against them here, not on the GUI thread.
    QList<TimelineListItem> shownItems;
};

// Everything the window shows of its rows for one input. A month at a year
// of history holds tens of thousands of rows, so it is built away from the
// GUI thread, which only hands the result to its models.
struct TimelineView
{
    QList<TimelineRow> visible;
    std::optional<TimelineRow> selected;
    TimelineTexts texts;
    QList<TimelineListItem> items;
    // How the list gets from TimelineViewInput::shownItems (itemsBase) to items.
    QList<TimelineListItem> itemsBase;
    TimelineListModel::Plan itemsPlan;
    QList<VariantListItem> filters;
    QList<VariantListItem> apps;
    SummaryPanelModel::Built summary;
    // "event", "profile" or "summary".
    SidePanel::Kind sidePanel = SidePanel::Kind::Summary;
};

// Safe on any thread, with a calendar of that thread's own.
TimelineView buildTimelineView(const TimelineViewInput &input, const Calendar &calendar);
