// SPDX-License-Identifier: MIT
#include "sensorlog/attribution_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray attributionLine(const QStringList &attributions)
{
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(attributions)).toJson(QJsonDocument::Compact);
    const QJsonObject line{
        {QStringLiteral("eventMessage"),
         QStringLiteral("Active activity attributions changed to ") + QString::fromUtf8(list)},
    };
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool isStreamRequest(const QStringList &arguments)
{
    return arguments
           == QStringList{QStringLiteral("stream"), QStringLiteral("--style"), QStringLiteral("ndjson"),
                          QStringLiteral("--predicate"), QString::fromUtf16(SensorIndicatorPredicate)};
}
