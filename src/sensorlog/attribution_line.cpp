// SPDX-License-Identifier: MIT
#include "sensorlog/attribution_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/sensor_indicator_stream.h"

// The attribution list is written as compact JSON text, for example ["cam:b","mic:a"], and placed
// inside the message string.
QByteArray attributionLine(const QStringList &attributions)
{
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(attributions)).toJson(QJsonDocument::Compact);
    const QJsonObject line{
        {QStringLiteral("eventMessage"),
         QStringLiteral("Active activity attributions changed to ") + QString::fromUtf8(list)},
    };
    // Compact output keeps the whole object on one line, and the appended newline ends the ndjson
    // record.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool isStreamRequest(const QStringList &arguments)
{
    // Only an exact match passes, order included; an extra, missing or reordered argument fails.
    return arguments == sensorIndicatorStreamArguments();
}
