// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringView>

#include "timeline/model/timeline_row.h"

// The Timeline list's sensor or Busted filter, in the order the sidebar shows them.
enum class TimelineFilter {
    all,
    mic,
    camera,
    network,
    busted,
};

inline constexpr std::array<TimelineFilter, 5> AllTimelineFilters = {
    TimelineFilter::all, TimelineFilter::mic, TimelineFilter::camera, TimelineFilter::network, TimelineFilter::busted};

// "all", "mic", "camera", "network", "busted": how QML names a filter.
QString rawString(TimelineFilter filter);
std::optional<TimelineFilter> parseFilter(QStringView text);

// "All activity", "Microphone", ...: the sidebar button's title.
QString filterTitle(TimelineFilter filter);
// The symbol of the sidebar button: "mic", "video", "globe", "flag"; none for all.
QString filterIcon(TimelineFilter filter);
// The word the scope label starts with; empty for all.
QString filterScopeWord(TimelineFilter filter);

bool passesFilter(const TimelineRow &row, TimelineFilter filter);
