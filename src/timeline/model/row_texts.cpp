// SPDX-License-Identifier: MIT
#include "timeline/model/row_texts.h"

#include "core/text/text.h"
#include "timeline/model/saturated.h"
#include "timeline/model/timeline_texts.h"

namespace {

// Above this a direction of traffic is worth a line of its own.
constexpr qint64 NotableBytes = 9'999'999;
// Downloads stand out only when they dwarf the uploads this many times.
constexpr qint64 StreamedInFactor = 4;
// The threshold of the big-upload flag, as its sentence states it.
constexpr qint64 BigUploadBytes = 100'000'000;

QString reasonSentence(FlagReason reason, const EventRecord &event, const QString &rowName, const Calendar &calendar)
{
    switch (reason) {
    case FlagReason::lockedOrIdle:
        if (event.context == MacContext::locked)
            return QStringLiteral("It started while your Mac was locked.");
        return QStringLiteral("It started while nobody was using your Mac.");
    case FlagReason::firstTime:
        return QStringLiteral("First time ") + rowName + QStringLiteral(" has used the ") + rawString(event.sensor)
            + u'.';
    case FlagReason::oddHour:
        return rowName + QStringLiteral(" has never used the ") + rawString(event.sensor) + QStringLiteral(" at ")
            + isolated(hourOfDayText(event.start, calendar)) + QStringLiteral(" before.");
    case FlagReason::bigUpload:
        return QStringLiteral("It sent ") + isolated(bytesText(BigUploadBytes, calendar))
            + QStringLiteral(" or more in an hour while you were away.");
    }
    return {};
}

} // namespace

QString netLine(const NetHour &hour, const Calendar &calendar)
{
    const QString host = hour.topHost.isEmpty() ? QStringLiteral("an unnamed server") : hour.topHost;
    if (isBusted(hour) || (hour.bytesOut > NotableBytes && hour.bytesOut >= hour.bytesIn))
        return isolated(bytesText(hour.bytesOut, calendar)) + QStringLiteral(" up to ") + host;
    // bytesIn ≥ 4 × bytesOut, without the product overflowing; bytesIn is
    // positive here, so the division cuts the way the comparison needs.
    if (hour.bytesIn > NotableBytes && hour.bytesOut <= hour.bytesIn / StreamedInFactor)
        return isolated(bytesText(hour.bytesIn, calendar)) + QStringLiteral(" streamed in");
    const QString total = isolated(bytesText(saturatedSum(hour.bytesIn, hour.bytesOut), calendar));
    if (hour.servers == 1)
        return host + QStringLiteral(" \u00B7 ") + total;
    return QString::number(hour.servers) + QStringLiteral(" servers \u00B7 ") + total;
}

QStringList reasonSentences(const TimelineRow &row, const Calendar &calendar)
{
    QStringList sentences;
    for (const EventRecord &event : row.sessions) {
        for (FlagReason reason : event.reasons) {
            const QString sentence = reasonSentence(reason, event, row.name, calendar);
            if (!sentences.contains(sentence))
                sentences.append(sentence);
        }
    }
    return sentences;
}
