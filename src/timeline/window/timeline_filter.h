// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "timeline/model/timeline_row.h"

// The Timeline list's sensor or Busted filter, in the order the sidebar shows them.
namespace TimelineFilters {
Q_NAMESPACE
QML_NAMED_ELEMENT(TimelineFilter)

enum class Filter {
    All,
    Mic,
    Camera,
    Network,
    Busted,
};
Q_ENUM_NS(Filter)
} // namespace TimelineFilters

using TimelineFilter = TimelineFilters::Filter;

inline constexpr std::array<TimelineFilter, 5> AllTimelineFilters = {
    TimelineFilter::All, TimelineFilter::Mic, TimelineFilter::Camera, TimelineFilter::Network, TimelineFilter::Busted};

// "all", "mic", "camera", "network", "busted": the name of the filter's button.
QString rawString(TimelineFilter filter);

// "All activity", "Microphone", ...: the sidebar button's title.
QString filterTitle(TimelineFilter filter);
// The symbol of the sidebar button: "mic", "video", "globe", "flag"; none for all.
QString filterIcon(TimelineFilter filter);
// The word the scope label starts with; empty for all.
QString filterScopeWord(TimelineFilter filter);

bool passesFilter(const TimelineRow &row, TimelineFilter filter);
