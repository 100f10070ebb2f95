// SPDX-License-Identifier: MIT
#include "shell/menu/busted_card.h"

#include <QSet>
#include <QStringList>

#include "core/text/text.h"
#include "shell/menu/count_texts.h"

namespace {

// Hours are compared as the calendar's hour of the day, 0 to 23. Night runs from 22 through
// midnight to 5, so 22 and 5 are overnight and 6 is not.
constexpr int NightEndsHour = 6;
constexpr int NightBeginsHour = 22;

} // namespace

QList<EventRecord> distinctApps(const QList<EventRecord> &incidents)
{
    QList<EventRecord> kept;
    QSet<QString> seen;
    // Walks from the back so that, with the list oldest first, the first incident met for an app
    // is its newest. For A at 1:00, B at 2:00 and A at 3:00, it keeps A at 3:00, then B at 2:00.
    for (auto it = incidents.crbegin(); it != incidents.crend(); ++it) {
        if (seen.contains(it->bundleID))
            continue;
        seen.insert(it->bundleID);
        kept << *it;
    }
    return kept;
}

QString bustedAppName(qsizetype position, const EventRecord &incident)
{
    if (incident.bundleID == UnattributedID)
        return position == 0 ? QStringLiteral("An unknown app") : QStringLiteral("an unknown app");
    return shownName(incident.name);
}

bool isOvernight(const EventRecord &incident, const Calendar &calendar)
{
    const int hour = calendar.hour(incident.start);
    return hour < NightEndsHour || hour >= NightBeginsHour;
}

BustedCard BustedCard::make(const QList<EventRecord> &incidents, const Calendar &calendar)
{
    // An empty list gives the default card: not overnight, with an empty title and subtitle.
    if (incidents.isEmpty())
        return {};
    const QList<EventRecord> apps = distinctApps(incidents);
    QStringList names;
    for (qsizetype i = 0; i < apps.size(); ++i)
        names << bustedAppName(i, apps[i]);
    // Every incident counts here, not just the kept ones. Incidents at 23:30 and 02:00 give true,
    // and one more at 09:00 turns the card to a flag.
    bool overnight = true;
    for (const EventRecord &incident : incidents)
        overnight = overnight && isOvernight(incident, calendar);

    return BustedCard{
        overnight,
        CountTexts::busted(apps.size(), overnight),
        CountTexts::explaining(joinedNames(names), names.size()),
    };
}
