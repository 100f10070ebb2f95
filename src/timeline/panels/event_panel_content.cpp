// SPDX-License-Identifier: MIT
#include "timeline/panels/event_panel_content.h"

#include <algorithm>

#include "core/text/text.h"
#include "timeline/model/row_texts.h"
#include "timeline/model/timeline_texts.h"

namespace {

// At least this much in, and four times what went out, reads as streaming.
constexpr qint64 StreamedInBytes = 10000000;
// 12 MB in and 3 MB out read as streaming; 20 MB in and 6 MB out fail the ratio, and 8 MB in fails
// the floor.
constexpr qint64 StreamedInRatio = 4;

bool streamedIn(const NetHour &hour)
{
    return hour.bytesIn >= StreamedInBytes && hour.bytesIn >= StreamedInRatio * hour.bytesOut;
}

bool hasSensor(const TimelineRow &row, Sensor sensor)
{
    return row.sensors.contains(sensor);
}

} // namespace

// The network check comes first because a network row's sensors hold network, which would
// otherwise fall into the camera case.
QString eventKindTitle(const TimelineRow &row)
{
    if (row.net)
        return QStringLiteral("Network use");
    if (row.sensors.size() >= 2)
        return QStringLiteral("Mic and camera");
    // A single-sensor row that is not mic is called a camera session.
    return hasSensor(row, Sensor::mic) ? QStringLiteral("Mic session") : QStringLiteral("Camera session");
}

QString sensorPhrase(const TimelineRow &row)
{
    if (row.sensors.size() >= 2)
        return QStringLiteral("on the mic and camera");
    return hasSensor(row, Sensor::mic) ? QStringLiteral("on the mic") : QStringLiteral("on the camera");
}

std::optional<EventRecord> networkSession(const TimelineRow &row)
{
    // A copy of the first network event in the row's session order, or nothing when the row has
    // none.
    const auto found = std::find_if(row.sessions.cbegin(), row.sessions.cend(),
                                    [](const EventRecord &event) { return event.sensor == Sensor::network; });
    if (found == row.sessions.cend())
        return std::nullopt;
    return *found;
}

EventHeadline eventHeadline(const TimelineRow &row, Date now, const Calendar &calendar)
{
    // A row without an end is still going, which decides between "so far" and the past-tense
    // captions.
    const bool live = !row.end.has_value();
    if (!row.net) {
        QString caption = sensorPhrase(row);
        if (live)
            caption += QStringLiteral(" so far");
        // A mic-camera row shows its span from start to end, or to now while live.
        return {preciseDurationText(row.start, row.end.value_or(now)), caption};
    }
    const NetHour &hour = *row.net;
    // A network row is told by its upload first, then by streaming, and otherwise by all the bytes
    // of the hour.
    if (const std::optional<EventRecord> upload = networkSession(row))
        return {bytesText(upload->bytes, calendar), QStringLiteral("sent while you were away")};
    if (streamedIn(hour))
        return {bytesText(hour.bytesIn, calendar), QStringLiteral("streamed in")};
    return {bytesText(hour.bytesIn + hour.bytesOut, calendar),
            live ? QStringLiteral("moved this hour so far") : QStringLiteral("moved that hour")};
}

QList<EventFact> eventFacts(const TimelineRow &row, const QList<MacSpan> &states, Date now, const Calendar &calendar)
{
    const QString macWas = QStringLiteral("Mac was");
    // A mic-camera row has one fact: the Mac's state at the row's start.
    if (!row.net)
        return {{macWas, macStateLabel(row.context, row.start, states, now, calendar)}};
    const NetHour &hour = *row.net;
    const QString sent = bytesText(hour.bytesOut, calendar);
    const QString received = bytesText(hour.bytesIn, calendar);
    const std::optional<EventRecord> upload = networkSession(row);
    if (!upload) {
        // When streaming, the received bytes are the headline already, so only what was sent is
        // listed.
        if (streamedIn(hour))
            return {{QStringLiteral("Sent"), sent}};
        return {{QStringLiteral("Sent"), sent}, {QStringLiteral("Received"), received}};
    }
    QList<EventFact> facts;
    // The upload's own bytes are the big text already; the hour's only adds
    // something when it reads differently.
    if (sent != bytesText(upload->bytes, calendar))
        facts.append(EventFact{QStringLiteral("Sent that hour"), sent});
    facts.append(EventFact{QStringLiteral("Received"), received});
    // With an upload, the Mac's state is the one at the upload's start, not at the start of the
    // hour.
    facts.append(EventFact{macWas, macStateLabel(upload->context, upload->start, states, now, calendar)});
    return facts;
}

QString serversTitle(const TimelineRow &row)
{
    return row.end ? QStringLiteral("Servers that hour") : QStringLiteral("Servers this hour");
}

HostLine hostLine(const HostUsage &host, const Calendar &calendar)
{
    const QString name = host.host.isEmpty() ? QStringLiteral("Unnamed servers") : host.host;
    // The larger direction is shown; equal bytes read as sent.
    if (host.bytesOut >= host.bytesIn)
        return {name, isolated(bytesText(host.bytesOut, calendar)) + QStringLiteral(" sent")};
    return {name, isolated(bytesText(host.bytesIn, calendar)) + QStringLiteral(" in")};
}

QString moreServersText(int servers, const Calendar &calendar)
{
    // With 7 servers this gives "and 2 more"; with 5 or fewer, an empty text.
    if (servers <= ShownHostCount)
        return {};
    return QStringLiteral("and ") + isolated(decimalText(servers - ShownHostCount, 0, calendar))
        + QStringLiteral(" more");
}

QList<Sensor> answerSensors(const TimelineRow &row)
{
    QList<Sensor> sensors;
    // Going over AllSensors makes the order that list's, not the order of the sessions; an event
    // is pending when it is flagged and not yet reviewed.
    for (const Sensor sensor : AllSensors) {
        const bool pending = std::any_of(row.sessions.cbegin(), row.sessions.cend(), [sensor](const EventRecord &e) {
            return e.sensor == sensor && e.flagged() && !e.reviewed;
        });
        if (pending)
            sensors.append(sensor);
    }
    return sensors;
}

QString answersExplanation(const QString &name, const QList<Sensor> &sensors)
{
    QString phrase;
    // Only a list of network alone reads "uploads"; when other sensors are present network is left
    // out of the words.
    if (sensors == QList<Sensor>{Sensor::network}) {
        phrase = QStringLiteral("uploads");
    } else {
        QStringList kinds;
        for (const Sensor sensor : sensors) {
            if (sensor != Sensor::network)
                kinds.append(rawString(sensor));
        }
        phrase = kinds.join(QStringLiteral(" and ")) + QStringLiteral(" sessions");
    }
    return QStringLiteral("Answers all of ") + name + QStringLiteral("\u2019s Busted ") + phrase + QStringLiteral(".");
}

Answers::State answerState(const TimelineRow &row)
{
    // Pending answers come first; a flagged row with nothing pending has every part answered.
    if (!answerSensors(row).isEmpty())
        return Answers::State::Buttons;
    return row.flagged ? Answers::State::Answered : Answers::State::None;
}

StampMarker stampMarker(int index, const EventStamp &stamp)
{
    // The first stamp is marked first even when it is live.
    if (index == 0)
        return StampMarker::first;
    return stamp.live ? StampMarker::live : StampMarker::plain;
}

int refreshIntervalSeconds(const TimelineRow &row)
{
    return row.end ? EndedRefreshSeconds : LiveRefreshSeconds;
}

EventPanelContent eventPanelContent(const TimelineRow &stored, const QList<HostUsage> &hosts,
                                    const QList<MacSpan> &states, Date now, const Calendar &calendar)
{
    // Names come from programs: every sentence of the panel shows the cleaned one.
    TimelineRow row = stored;
    // Copied so the cleaned name reaches every text built below without touching the stored row.
    row.name = shownName(stored.name);
    EventPanelContent content;
    content.kindTitle = eventKindTitle(row);
    content.headline = eventHeadline(row, now, calendar);
    for (const Sensor sensor : AllSensors) {
        if (row.sensors.contains(sensor))
            content.tags.append(rawString(sensor));
    }
    content.live = !row.end.has_value();
    content.stamps = eventStamps(row, now, calendar);
    content.facts = eventFacts(row, states, now, calendar);
    // Servers are shown only for a network row whose hosts have been loaded.
    content.showServers = row.net.has_value() && !hosts.isEmpty();
    if (content.showServers) {
        content.serversTitle = serversTitle(row);
        // The first ShownHostCount hosts in the given order are listed; the "more" text counts
        // from the hour's own server count, not from hosts.
        for (qsizetype i = 0; i < std::min<qsizetype>(hosts.size(), ShownHostCount); ++i)
            content.hosts.append(hostLine(hosts[i], calendar));
        content.moreServers = moreServersText(row.net->servers, calendar);
    }
    content.reasons = reasonSentences(row, calendar);
    content.answerSensors = answerSensors(row);
    content.answers = answerState(row);
    // The explanation and hints are filled only while some sensor awaits an answer; the hints
    // follow its first sensor.
    if (!content.answerSensors.isEmpty()) {
        content.explanation = answersExplanation(row.name, content.answerSensors);
        content.hints = rulingHints(row.name, content.answerSensors.first());
    }
    return content;
}
