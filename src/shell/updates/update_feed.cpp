// SPDX-License-Identifier: MIT
#include "shell/updates/update_feed.h"

#include <algorithm>
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QJsonParseError>

#include "shell/updates/ed25519.h"

namespace updatefeed {

namespace {

// Returns nullopt so parse() can refuse in one statement; error may be null when the caller does
// not want the reason.
std::optional<UpdateItem> refuse(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return std::nullopt;
}

} // namespace

bool isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // A name could be made to point anywhere; only the loopback addresses count.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// "/feed.json" becomes "/feed.json.sig", keeping the host and query.
QUrl signatureUrl(const QUrl &feedUrl)
{
    QUrl url = feedUrl;
    url.setPath(feedUrl.path() + QStringLiteral(".sig"));
    return url;
}

// Fields are checked in turn, and the first failure gives the reason; the feed's signature is not
// looked at here.
std::optional<UpdateItem> parse(const QByteArray &bytes, const QUrl &feedUrl, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(error, "not a JSON object");
    const QJsonObject root = document.object();

    UpdateItem item;
    item.version = root.value(QLatin1String("version")).toString();
    // A missing version reads as an empty string and is refused along with anything that is not
    // dotted digits.
    if (!versionParts(item.version))
        return refuse(error, "no dotted version");
    const QJsonValue notes = root.value(QLatin1String("notes"));
    if (!notes.isUndefined() && !notes.isString())
        return refuse(error, "notes are not text");
    item.notes = notes.toString();
    if (item.notes.size() > MaxNotesChars)
        return refuse(error, "notes too long");
    const QJsonValue issued = root.value(QLatin1String("issued"));
    if (!issued.isUndefined()) {
        // A non-number reads as -1 and fails the range. The bound keeps the seconds within the
        // integers a double holds exactly, and floor refuses fractions.
        const double seconds = issued.toDouble(-1);
        if (!(seconds >= 1 && seconds < 0x1p53) || std::floor(seconds) != seconds)
            return refuse(error, "issue time out of range");
        item.issued = qint64(seconds);
    }

    const QJsonObject archive = root.value(QLatin1String("archive")).toObject();
    const QJsonValue url = archive.value(QLatin1String("url"));
    if (!url.isString())
        return refuse(error, "no archive URL");
    if (url.toString().size() > MaxUrlChars)
        return refuse(error, "archive URL too long");
    // A relative URL resolves against the feed's own address. StrictMode makes malformed text an
    // invalid URL, which isAllowedUrl refuses.
    item.archiveUrl = feedUrl.resolved(QUrl(url.toString(), QUrl::StrictMode));
    if (!isAllowedUrl(item.archiveUrl))
        return refuse(error, "archive URL is not https");

    const double size = archive.value(QLatin1String("size")).toDouble(-1);
    // A missing size reads as -1. Fractions, zero and anything above MaxArchiveBytes are refused
    // as well.
    if (!(size >= 1 && size <= double(MaxArchiveBytes)) || std::floor(size) != size)
        return refuse(error, "archive size out of range");
    item.archiveSize = qint64(size);

    const QString signatureText = archive.value(QLatin1String("signature")).toString();
    // Overlong text is refused before decoding, with the same reason as a signature that fails to
    // decode.
    if (signatureText.size() > MaxSignatureChars)
        return refuse(error, "no archive signature");
    const std::optional<QByteArray> signature = ed25519::signatureFromText(signatureText.toLatin1());
    if (!signature)
        return refuse(error, "no archive signature");
    item.archiveSignature = *signature;
    return item;
}

// "1.10.0" gives 1, 10, 0, while "1..0", "1.a" and "-1" give none. Nine digits at most keep each
// part within int.
std::optional<QList<int>> versionParts(const QString &version)
{
    if (version.isEmpty() || version.size() > MaxVersionChars)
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

// Missing parts count as zero, so "1.2.0" is not newer than "1.2", while "1.10" beats "1.9". An
// unreadable version on either side is never newer.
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
