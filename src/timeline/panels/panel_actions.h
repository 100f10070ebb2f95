// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>

#include "core/records/records.h"
#include "timeline/model/timeline_row.h"

// What the event and profile panels ask of the Timeline window that hosts
// them; the window's view model implements it.
class PanelActions
{
public:
    virtual ~PanelActions() = default;

    // Clears the window's picked row, which closes the event panel.
    virtual void closePanel() = 0;
    // Clears the filter and the search and picks the row, so that its event
    // panel replaces the profile panel.
    virtual void showRow(const TimelineRow &row) = 0;
    // The row that holds the event among every row the window has loaded for
    // its range (not only the visible ones); none when the event lies
    // outside the range. rowHolding() over the loaded rows answers it.
    virtual std::optional<TimelineRow> loadedRow(const EventRecord &event) const = 0;
};

// The first row of the app of the event whose sessions hold an event of the
// same sensor with the same start.
std::optional<TimelineRow> rowHolding(const QList<TimelineRow> &rows, const EventRecord &event);
