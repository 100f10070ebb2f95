// SPDX-License-Identifier: MIT
// The one query text behind every list of events, and its row reader.
#include "core/store/event_query.h"

#include "core/store/store.h"
#include "core/store/store_columns.h"

namespace {
// Ends with a blank: the condition follows directly.
const char EventColumns[] =
    "SELECT apps.bundle_id, apps.name, events.kind, events.started_at, events.ended_at, events.context, "
    "events.flag_reasons,\n"
    "  COALESCE(events.bytes_out, 0), COALESCE(events.remote_host, ''), events.reviewed\n"
    "FROM events JOIN apps ON apps.id = events.app_id\n"
    "WHERE ";
const char EventOrder[] = "\nORDER BY events.started_at";
} // namespace

QString eventQuery(const char *condition)
{
    return QString::fromUtf8(EventColumns) + QString::fromUtf8(condition) + QString::fromUtf8(EventOrder);
}

QList<EventRecord> Store::readEvents(const QString &sql, const SqlParams &params)
{
    QList<EventRecord> events;
    run(sql, params, [&](sqlite3_stmt *s) {
        // A row whose kind does not parse is skipped.
        const auto sensor = parseRaw<Sensor>(column::text(s, 2));
        if (!sensor)
            return;
        EventRecord event;
        event.bundleID = column::text(s, 0);
        event.name = column::text(s, 1);
        event.sensor = *sensor;
        event.start = column::real(s, 3);
        if (!column::isNull(s, 4))
            event.end = column::real(s, 4);
        event.context = parseRaw<MacContext>(column::text(s, 5)).value_or(MacContext::active);
        event.reasons = splitReasons(column::text(s, 6));
        event.bytes = column::integer(s, 7);
        event.host = column::text(s, 8);
        event.reviewed = column::integer(s, 9) != 0;
        events.append(event);
    });
    return events;
}
