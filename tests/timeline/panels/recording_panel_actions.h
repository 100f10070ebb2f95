// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>

#include "timeline/panels/panel_actions.h"

// Stands in for the Timeline window: keeps the rows it "has loaded" and
// records what the panels asked of it.
class RecordingPanelActions final : public PanelActions
{
public:
    void closePanel() override { ++closes; }
    void showRow(const TimelineRow &row) override { shown.append(row); }
    std::optional<TimelineRow> loadedRow(const EventRecord &event) const override { return rowHolding(rows, event); }

    QList<TimelineRow> rows;
    int closes = 0;
    QList<TimelineRow> shown;
};
