// SPDX-License-Identifier: MIT
#include "timeline/panels/summary_panel_model.h"

#include "timeline/model/timeline_summary.h"
#include "timeline/model/timeline_texts.h"
#include "timeline/panels/summary_texts.h"
#include "core/text/text.h"

namespace {

// The hours the chart's axis names.
constexpr int AxisHours[] = {0, 6, 12, 18};

} // namespace

// The three lists are children of the model, so they live exactly as long as it does.
SummaryPanelModel::SummaryPanelModel(QObject *parent)
    : QObject(parent)
    , m_tiles(new VariantListModel({"value", "caption", "orange"}, this))
    , m_bars(new VariantListModel({"barHeight", "flagged"}, this))
    , m_top(new VariantListModel({"bundleID", "name", "line"}, this))
{
}

// Reads only its arguments and touches no member, which is what lets the window run it away from
// the model.
SummaryPanelModel::Built SummaryPanelModel::build(const Input &input, Date now, const Calendar &calendar)
{
    const TimelineSummary summary = TimelineSummary::build(input.rows, now, calendar);
    Built built;

    // Each item gets an identifying string: the tile's position, the bar's hour and the top app's
    // bundle ID.
    int tileIndex = 0;
    for (const SummaryTile &tile : summaryTiles(summary, input.netOff, calendar))
        built.tiles.append({QString::number(tileIndex++), {tile.value, tile.caption, tile.orange}});

    // One scale for all hours keeps the bars comparable, and every hour of the day gets a bar,
    // empty ones included.
    const int scale = chartScale(summary.byHour);
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        const HourCount &count = summary.byHour[size_t(hour)];
        built.bars.append({QString::number(hour), {barHeight(count, scale), count.flagged}});
    }

    for (const AppActivity &activity : summary.top)
        built.top.append(
            {activity.bundleID, {activity.bundleID, shownName(activity.name), activityLine(activity, calendar)}});

    Content &content = built.content;
    content.title = input.title;
    content.countLine = summaryCountLine(int(input.rows.size()), summary.apps);
    content.hasRows = !input.rows.isEmpty();
    // One label for each of the hours 0, 6, 12 and 18, formatted through the given calendar and
    // time.
    for (int hour : AxisHours)
        content.axisLabels.append(hourLabelText(hour, now, calendar));
    content.chartValue = ::chartValue(summary.byHour, now, calendar);
    content.busted = summary.busted;
    content.bustedLead = bustedSentenceLead(summary.busted);
    content.bustedTail = bustedSentenceTail(summary.bustedNames);
    content.offersBusted = input.offersBusted;
    content.zeroSnoopsTail = ::zeroSnoopsTail(input.when);
    return built;
}

void SummaryPanelModel::show(const Built &built)
{
    // The lists are handed their items every time, while contentChanged fires only when the texts
    // differ, so a tick that changes nothing emits no signal.
    m_tiles->setItems(built.tiles);
    m_bars->setItems(built.bars);
    m_top->setItems(built.top);
    if (built.content == m_content)
        return;
    m_content = built.content;
    emit contentChanged();
}
