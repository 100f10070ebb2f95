// SPDX-License-Identifier: MIT
// The one query text behind every list of events, and its row reader.
#include "core/store/store.h"

namespace {
// Ends with a blank: the condition follows directly.
const char EventColumns[] =
    "SELECT apps.bundle_id, apps.name, events.kind, events.started_at, events.ended_at, events.context, events.flag_reasons,\n"
    "  COALESCE(events.bytes_out, 0), COALESCE(events.remote_host, ''), events.reviewed\n"
    "FROM events JOIN apps ON apps.id = events.app_id\n"
    "WHERE ";
const char EventOrder[] = "\nORDER BY events.started_at";
} // namespace

QString Store::eventQuery(const char *condition)
{
    return QString::fromUtf8(EventColumns) + QString::fromUtf8(condition) + QString::fromUtf8(EventOrder);
}

void Store::readEvent(sqlite3_stmt *statement, QList<EventRecord> &events)
{
    const auto sensor = parseRaw<Sensor>(column::text(statement, 2));
    if (!sensor)
        return;
    EventRecord event;
    event.bundleID = column::text(statement, 0);
    event.name = column::text(statement, 1);
    event.sensor = *sensor;
    event.start = column::real(statement, 3);
    if (!column::isNull(statement, 4))
        event.end = column::real(statement, 4);
    event.context = parseRaw<MacContext>(column::text(statement, 5)).value_or(MacContext::active);
    event.reasons = splitReasons(column::text(statement, 6));
    event.bytes = column::integer(statement, 7);
    event.host = column::text(statement, 8);
    event.reviewed = column::integer(statement, 9) != 0;
    events.append(event);
}
