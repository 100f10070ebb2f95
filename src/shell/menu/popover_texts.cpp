// SPDX-License-Identifier: MIT
#include "shell/menu/popover_texts.h"

#include <set>

#include "core/text/text.h"
#include "shell/menu/count_texts.h"

namespace {

constexpr qint64 MinutesPerHour = 60;

} // namespace

QString liveCountText(const QList<LiveApp> &live)
{
    // With nothing live, the line carries no count at all.
    if (live.isEmpty())
        return QStringLiteral("All quiet right now");
    return CountTexts::appsTapping(live.size());
}

QString statusText(const QList<LiveApp> &live, const SensorCounts &todayCounts)
{
    if (live.isEmpty()) {
        // Only mic and camera uses count here; a missing sensor reads as 0. Any of them today
        // gives the "Eyes still on" line.
        const qint64 seen = todayCounts.value(Sensor::mic, 0) + todayCounts.value(Sensor::camera, 0);
        return seen != 0 ? QStringLiteral("No mic, no camera. Eyes still on.")
                         : QStringLiteral("Zero snoops today. Nice.");
    }
    std::set<Sensor> sensors;
    // Gathers the sensors of every live app into one set, so a sensor held by two apps appears
    // once.
    for (const LiveApp &app : live)
        sensors.insert(app.sensors.cbegin(), app.sensors.cend());
    const bool both = sensors.size() == 2;
    const bool mic = sensors.contains(Sensor::mic);

    if (live.size() == 1) {
        const LiveApp &app = live.first();
        // For example, one app named Recorder holding only the mic gives "Recorder's got your mic.
        // Eyes on."
        const QString who = app.bundleID == UnattributedID ? QStringLiteral("Something") : app.name;
        const QString what =
            both ? QStringLiteral("mic and camera") : (mic ? QStringLiteral("mic") : QStringLiteral("camera"));
        return who + QStringLiteral("'s got your ") + what + QStringLiteral(". Eyes on.");
    }
    if (both)
        return QStringLiteral("Mic and camera both live. Eyes on.");
    return mic ? QStringLiteral("Mic's live. Eyes on.") : QStringLiteral("Camera's live. Eyes on.");
}

QString liveDurationText(const LiveApp &app, Date now)
{
    // Minutes are whole seconds divided by 60, truncated. For example, 3900 s gives 65 minutes,
    // which reads as 1 hr 5 min; 59 minutes stays in the minutes form.
    const qint64 minutes = wholeSeconds(now - app.since) / 60;
    QString text;
    if (minutes <= 0)
        text = QStringLiteral("Just started");
    else if (minutes > 59)
        text = CountTexts::hoursMinutesCounting(minutes / MinutesPerHour, minutes % MinutesPerHour);
    else
        text = CountTexts::minutesCounting(minutes);
    // The unattributed app gets the prefix before any of the three forms.
    if (app.bundleID == UnattributedID)
        return QStringLiteral("macOS didn't say who · ") + text;
    return text;
}

QList<Sensor> sensorsInOrder(const LiveApp &app)
{
    QList<Sensor> ordered;
    // The order comes from AllSensors, whatever order the app's own set holds.
    for (const Sensor sensor : AllSensors) {
        if (app.sensors.contains(sensor))
            ordered << sensor;
    }
    return ordered;
}

QList<TodayTile> todayTiles(const SensorCounts &todayCounts, bool watchingNetwork)
{
    // There are always three tiles, in mic, camera and network order, which MenuModel's getters
    // index by position. A missing count reads as 0.
    return {
        TodayTile{QString::number(todayCounts.value(Sensor::mic, 0)), QStringLiteral("used the mic"), {}},
        TodayTile{QString::number(todayCounts.value(Sensor::camera, 0)), QStringLiteral("used the cam"), {}},
        TodayTile{watchingNetwork ? QString::number(todayCounts.value(Sensor::network, 0)) : QStringLiteral("–"),
                  QStringLiteral("went online"), watchingNetwork ? QString() : QStringLiteral("Network watch is off")},
    };
}
