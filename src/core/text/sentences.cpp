// SPDX-License-Identifier: MIT
#include "core/text/sentences.h"

#include "core/text/text.h"

namespace {

// Below this a mic or camera use was only a flicker.
constexpr double BriefUseSeconds = 15;

// Both upload sentences use this helper, so an empty host reads the same in uploadStory and in
// story.
QString hostOrUnnamed(const QString &host)
{
    return host.isEmpty() ? QStringLiteral("an unnamed server") : host;
}

} // namespace

QString sensorStory(Sensor sensor, const QList<FlagReason> &reasons, bool whileAway,
                    std::optional<double> durationSeconds)
{
    // A use is brief only when its duration is known. With no duration it is never brief, so
    // neither the few-seconds wording nor "Sneaky." can appear. For example, 14.9 seconds is brief
    // and 15 seconds is not.
    const bool brief = durationSeconds && *durationSeconds < BriefUseSeconds;
    const QString word = rawString(sensor);
    QString text;
    if (brief) {
        // The brief wording never mentions whileAway. The away phrase exists only in the "Opened
        // your" branch.
        text = QStringLiteral("Switched the ") + word + QStringLiteral(" on for a few seconds, then off again.");
    } else {
        text = QStringLiteral("Opened your ") + word;
        if (whileAway)
            text += QStringLiteral(" while you were out");
        // The full stop goes after the optional away phrase, so the sentence ends once. Each
        // suffix below starts with its own space.
        text += u'.';
    }
    // First time wins over odd hour wherever it stands in the list.
    if (reasons.contains(FlagReason::firstTime))
        text += QStringLiteral(" It has never done that before.");
    else if (reasons.contains(FlagReason::oddHour))
        text += QStringLiteral(" It has never done that at this hour before.");
    else if (brief)
        text += QStringLiteral(" Sneaky.");
    // Example: camera, 20 seconds, away, reasons [oddHour] gives "Opened your camera while you
    // were out. It has never done that at this hour before."
    return text;
}

// The size comes from bytesText in the calendar's locale. It is passed through isolated so that
// Arabic digits cannot reorder the English sentence around them.
QString uploadStory(qint64 bytes, const QString &host, const Calendar &calendar)
{
    return QStringLiteral("Sent ") + isolated(bytesText(bytes, calendar)) + QStringLiteral(" up to ")
        + hostOrUnnamed(host) + QStringLiteral(". Probably a backup, but now you know.");
}

// The sentence is built from the app name, the action, the relative time, then the Mac context.
// The reasons pick the headline and the sentence's closing words.
Story story(const EventRecord &event, const QString &appName, Date now, const Calendar &calendar)
{
    QString sentence = appName;
    // Network events name the byte count and the host. Every other sensor is named by its
    // rawString word.
    if (event.sensor == Sensor::network) {
        sentence += QStringLiteral(" sent ") + isolated(bytesText(event.bytes, calendar)) + QStringLiteral(" up to ")
            + hostOrUnnamed(event.host);
    } else {
        sentence += QStringLiteral(" opened the ") + rawString(event.sensor);
    }
    // whenText measures against now and gives "at …", "yesterday at …" or "on … at …".
    sentence += u' ' + whenText(event.start, now, calendar);

    // An active context adds nothing. The switch has no default, so a new MacContext value also
    // adds nothing here.
    switch (event.context) {
    case MacContext::idle:
        sentence += QStringLiteral(" while your Mac sat idle");
        break;
    case MacContext::locked:
        sentence += QStringLiteral(" while your Mac was locked");
        break;
    case MacContext::active:
        break;
    }

    // firstTime is tested before oddHour, so an event carrying both reads "First time ever."
    if (event.reasons.contains(FlagReason::firstTime))
        return {QStringLiteral("New trick spotted."), sentence + QStringLiteral(". First time ever.")};
    if (event.reasons.contains(FlagReason::oddHour))
        return {QStringLiteral("New trick spotted."), sentence + QStringLiteral(". Never at this hour before.")};
    // Example: app "X", camera, locked, no reasons gives headline "Busted." and "X opened the
    // camera at 3:04 pm while your Mac was locked."
    return {QStringLiteral("Busted."), sentence + u'.'};
}

// The network hint names a fixed threshold of 100 MB per hour. It is written here as text, not
// derived from any setting.
RulingHints rulingHints(const QString &name, Sensor sensor)
{
    const QString notify = QStringLiteral("Get a notification whenever ") + name;
    if (sensor == Sensor::network) {
        return {notify + QStringLiteral(" sends 100 MB or more in an hour"),
                QStringLiteral("Stop flagging ") + name + QStringLiteral("'s uploads. They're still logged.")};
    }
    const QString word = rawString(sensor);
    return {notify + QStringLiteral(" uses the ") + word,
            QStringLiteral("Stop flagging ") + name + QStringLiteral(" for the ") + word
                + QStringLiteral(". It's still logged.")};
}

// Only Stance::watch gets the "keeping an eye" wording. Any other stance reads as letting it
// slide.
QString rulingText(Sensor sensor, Stance stance)
{
    if (sensor == Sensor::network) {
        return stance == Stance::watch ? QStringLiteral("Keeping an eye on its uploads")
                                       : QStringLiteral("Letting its uploads slide");
    }
    const QString word = rawString(sensor);
    return stance == Stance::watch ? QStringLiteral("Keeping an eye on its ") + word
                                   : QStringLiteral("Letting it slide on the ") + word;
}
