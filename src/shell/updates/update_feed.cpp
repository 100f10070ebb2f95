// SPDX-License-Identifier: MIT
#include "shell/updates/update_feed.h"

#include <algorithm>
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "shell/updates/ed25519.h"

namespace updatefeed {

namespace {

std::optional<UpdateItem> refuse(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return std::nullopt;
}

} // namespace

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QUrl signatureUrl(const QUrl &feedUrl)
{
    QUrl url = feedUrl;
    url.setPath(feedUrl.path() + QStringLiteral(".sig"));
    return url;
}

std::optional<UpdateItem> parse(const QByteArray &bytes, const QUrl &feedUrl, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(error, "not a JSON object");
    const QJsonObject root = document.object();

    UpdateItem item;
    item.version = root.value(QLatin1String("version")).toString();
    if (!versionParts(item.version))
        return refuse(error, "no dotted version");
    const QJsonValue notes = root.value(QLatin1String("notes"));
    if (!notes.isUndefined() && !notes.isString())
        return refuse(error, "notes are not text");
    item.notes = notes.toString();

    const QJsonObject archive = root.value(QLatin1String("archive")).toObject();
    const QJsonValue url = archive.value(QLatin1String("url"));
    if (!url.isString())
        return refuse(error, "no archive URL");
    item.archiveUrl = feedUrl.resolved(QUrl(url.toString(), QUrl::StrictMode));
    if (!isWebUrl(item.archiveUrl))
        return refuse(error, "archive URL is not http or https");

    const double size = archive.value(QLatin1String("size")).toDouble(-1);
    if (!(size >= 1 && size <= double(MaxArchiveBytes)) || std::floor(size) != size)
        return refuse(error, "archive size out of range");
    item.archiveSize = qint64(size);

    const std::optional<QByteArray> signature
        = ed25519::signatureFromText(archive.value(QLatin1String("signature")).toString().toLatin1());
    if (!signature)
        return refuse(error, "no archive signature");
    item.archiveSignature = *signature;
    return item;
}

std::optional<QList<int>> versionParts(const QString &version)
{
    if (version.isEmpty())
        return std::nullopt;
    QList<int> parts;
    for (const QStringView piece : QStringView(version).split(QLatin1Char('.'))) {
        // Digits only: toInt would take signs and spaces.
        if (piece.isEmpty() || piece.size() > 9)
            return std::nullopt;
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        parts << piece.toInt();
    }
    return parts;
}

bool isNewer(const QString &candidate, const QString &current)
{
    const std::optional<QList<int>> a = versionParts(candidate);
    const std::optional<QList<int>> b = versionParts(current);
    if (!a || !b)
        return false;
    for (qsizetype i = 0; i < std::max(a->size(), b->size()); ++i) {
        const int left = i < a->size() ? a->at(i) : 0;
        const int right = i < b->size() ? b->at(i) : 0;
        if (left != right)
            return left > right;
    }
    return false;
}

} // namespace updatefeed
