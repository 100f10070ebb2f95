// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"
#include "core/text/calendar.h"
#include "core/text/sentences.h"
#include "timeline/model/event_stamp.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/answers.h"

// Everything the event panel shows about one row, decided from the row, the
// servers of its hour, the Mac's states around its start and the time.

// The big number of the panel and the line under it.
struct EventHeadline
{
    QString big;
    QString caption;

    bool operator==(const EventHeadline &) const = default;
};

// A label and its value, as the facts list shows them.
struct EventFact
{
    QString label;
    QString value;

    bool operator==(const EventFact &) const = default;
};

// One server of the hour: its name and what it moved.
struct HostLine
{
    QString name;
    QString amount;

    bool operator==(const HostLine &) const = default;
};

// How a stamp's marker is filled: the first stamp in ink, a later stamp of
// something still going in lime, the others blank.
enum class StampMarker {
    first,
    live,
    plain,
};

// A row's mic and camera row or its network hour, as the panel tells it.
struct EventPanelContent
{
    QString kindTitle;
    EventHeadline headline;
    // Raw strings of the row's sensors, mic, camera, network order.
    QStringList tags;
    bool live = false;
    QList<EventStamp> stamps;
    QList<EventFact> facts;
    bool showServers = false;
    QString serversTitle;
    QList<HostLine> hosts;
    // "and 4 more", or empty.
    QString moreServers;
    QStringList reasons;
    QList<Sensor> answerSensors;
    Answers::State answers = Answers::State::None;
    QString explanation;
    RulingHints hints;

    bool operator==(const EventPanelContent &) const = default;
};

// Hosts beyond this many are only counted.
inline constexpr int ShownHostCount = 5;
// A row still going redraws every second, a finished one hourly.
inline constexpr int LiveRefreshSeconds = 1;
inline constexpr int EndedRefreshSeconds = 3600;
// The Mac's states are read from this long before the row's start.
inline constexpr double MacStatesLookbackSeconds = 172800.0;

// "Network use", "Mic session", "Camera session" or "Mic and camera".
QString eventKindTitle(const TimelineRow &row);

// "on the mic", "on the camera" or "on the mic and camera".
QString sensorPhrase(const TimelineRow &row);

// The first network event of the row: on a network row, the hour's Busted upload.
std::optional<EventRecord> networkSession(const TimelineRow &row);

EventHeadline eventHeadline(const TimelineRow &row, Date now, const Calendar &calendar);

// states: the Mac's states since two days before the row's start.
QList<EventFact> eventFacts(const TimelineRow &row, const QList<MacSpan> &states, Date now, const Calendar &calendar);

// "Servers this hour" while the hour runs, else "Servers that hour".
QString serversTitle(const TimelineRow &row);

// A host's name ("Unnamed servers" when it has none) and the larger of what
// it sent and what it received.
HostLine hostLine(const HostUsage &host, const Calendar &calendar);

// "and N more" for the servers of the hour beyond the shown five; empty
// when there are none. Counted from the hour's server count.
QString moreServersText(int servers, const Calendar &calendar);

// The sensors of the row's Busted events still waiting for an answer, in
// mic, camera, network order.
QList<Sensor> answerSensors(const TimelineRow &row);

// "Answers all of Zoom’s Busted mic and camera sessions." or "... uploads."
QString answersExplanation(const QString &name, const QList<Sensor> &sensors);

Answers::State answerState(const TimelineRow &row);

StampMarker stampMarker(int index, const EventStamp &stamp);

int refreshIntervalSeconds(const TimelineRow &row);

EventPanelContent eventPanelContent(const TimelineRow &row, const QList<HostUsage> &hosts, const QList<MacSpan> &states,
                                    Date now, const Calendar &calendar);
