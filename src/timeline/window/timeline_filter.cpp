// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_filter.h"

QString rawString(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::all:
        return QStringLiteral("all");
    case TimelineFilter::mic:
        return QStringLiteral("mic");
    case TimelineFilter::camera:
        return QStringLiteral("camera");
    case TimelineFilter::network:
        return QStringLiteral("network");
    case TimelineFilter::busted:
        return QStringLiteral("busted");
    }
    return {};
}

std::optional<TimelineFilter> parseFilter(QStringView text)
{
    for (TimelineFilter filter : AllTimelineFilters) {
        if (text == rawString(filter))
            return filter;
    }
    return std::nullopt;
}

QString filterTitle(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::all:
        return QStringLiteral("All activity");
    case TimelineFilter::mic:
        return QStringLiteral("Microphone");
    case TimelineFilter::camera:
        return QStringLiteral("Camera");
    case TimelineFilter::network:
        return QStringLiteral("Network");
    case TimelineFilter::busted:
        return QStringLiteral("Busted");
    }
    return {};
}

QString filterIcon(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::all:
        return {};
    case TimelineFilter::mic:
        return QStringLiteral("mic");
    case TimelineFilter::camera:
        return QStringLiteral("video");
    case TimelineFilter::network:
        return QStringLiteral("globe");
    case TimelineFilter::busted:
        return QStringLiteral("flag");
    }
    return {};
}

QString filterScopeWord(TimelineFilter filter)
{
    return filter == TimelineFilter::all ? QString() : filterTitle(filter);
}

bool passesFilter(const TimelineRow &row, TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::all:
        return true;
    case TimelineFilter::mic:
        return row.sensors.contains(Sensor::mic);
    case TimelineFilter::camera:
        return row.sensors.contains(Sensor::camera);
    case TimelineFilter::network:
        return row.sensors.contains(Sensor::network);
    case TimelineFilter::busted:
        return row.flagged;
    }
    return false;
}
