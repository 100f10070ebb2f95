// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "core/records/enums.h"
#include "core/records/records.h"

// The sentences that tell what a Busted app did, the same in notifications,
// the away window, the Timeline and the Settings window.

// A headline over one sentence, as a flag card shows an event.
struct Story
{
    QString headline;
    QString sentence;

    bool operator==(const Story &) const = default;
};

// The accessibility hints of the two ruling buttons.
struct RulingHints
{
    QString keepAnEye; // "Keep an eye"; no closing full stop
    QString letItSlide; // "Let it slide"

    bool operator==(const RulingHints &) const = default;
};

// A mic or camera incident. A use shorter than 15 seconds counts as brief.
QString sensorStory(Sensor sensor, const QList<FlagReason> &reasons, bool whileAway,
                    std::optional<double> durationSeconds);

// A big upload; an empty host is "an unnamed server".
QString uploadStory(qint64 bytes, const QString &host, const Calendar &calendar);

// Headline and sentence of a flag card for the event.
Story story(const EventRecord &event, const QString &appName, Date now, const Calendar &calendar);

RulingHints rulingHints(const QString &name, Sensor sensor);

// How the Settings window describes a ruling.
QString rulingText(Sensor sensor, Stance stance);
