// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_filter.h"

QString rawString(TimelineFilter filter)
{
    // Each enumerator has a case. The empty text after the switch is reached only for a value
    // outside the enum.
    switch (filter) {
    case TimelineFilter::All:
        return QStringLiteral("all");
    case TimelineFilter::Mic:
        return QStringLiteral("mic");
    case TimelineFilter::Camera:
        return QStringLiteral("camera");
    case TimelineFilter::Network:
        return QStringLiteral("network");
    case TimelineFilter::Busted:
        return QStringLiteral("busted");
    }
    return {};
}

QString filterTitle(TimelineFilter filter)
{
    // The same cases as rawString; a value outside the enum gives an empty title.
    switch (filter) {
    case TimelineFilter::All:
        return QStringLiteral("All activity");
    case TimelineFilter::Mic:
        return QStringLiteral("Microphone");
    case TimelineFilter::Camera:
        return QStringLiteral("Camera");
    case TimelineFilter::Network:
        return QStringLiteral("Network");
    case TimelineFilter::Busted:
        return QStringLiteral("Busted");
    }
    return {};
}

QString filterIcon(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::All:
        // All has no symbol, so the button shows its title alone.
        return {};
    case TimelineFilter::Mic:
        return QStringLiteral("mic");
    case TimelineFilter::Camera:
        return QStringLiteral("video");
    case TimelineFilter::Network:
        return QStringLiteral("globe");
    case TimelineFilter::Busted:
        return QStringLiteral("flag");
    }
    return {};
}

QString filterScopeWord(TimelineFilter filter)
{
    // Reuses the sidebar title, so scope labels read "Microphone …" and match the button.
    return filter == TimelineFilter::All ? QString() : filterTitle(filter);
}

bool passesFilter(const TimelineRow &row, TimelineFilter filter)
{
    // The three sensor filters test whether the row holds that sensor. A row with several sensors
    // passes each of their filters.
    switch (filter) {
    case TimelineFilter::All:
        return true;
    case TimelineFilter::Mic:
        return row.sensors.contains(Sensor::mic);
    case TimelineFilter::Camera:
        return row.sensors.contains(Sensor::camera);
    case TimelineFilter::Network:
        return row.sensors.contains(Sensor::network);
    case TimelineFilter::Busted:
        // Busted looks only at the flag, whatever the row's sensors.
        return row.flagged;
    }
    // Reached only for a value outside the enum, which lets no row through.
    return false;
}
