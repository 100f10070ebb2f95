// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// A version on offer, as the update feed describes it. The feed is JSON:
//   {"version": "2.1", "notes": "What's new...", "issued": 1797000000,
//    "archive": {"url": "kivimo-2.1.tar.gz", "size": 1234, "signature": "<base64>"}}
// The archive URL may be relative to the feed's; the archive's signature is
// Ed25519ph over the whole archive. The feed itself is signed as delivered,
// the base64 signature at the feed's URL with ".sig" appended. "issued"
// (seconds since 1970, optional for older feeds) says when the feed was
// signed, so that a replayed older feed can be told apart.
struct UpdateItem
{
    QString version;
    QString notes;
    QUrl archiveUrl;
    qint64 archiveSize = 0;
    QByteArray archiveSignature;
    // 0 when the feed does not say.
    qint64 issued = 0;

    friend bool operator==(const UpdateItem &, const UpdateItem &) = default;
};

namespace updatefeed {

// A feed is a few kilobytes of text; anything far bigger is refused unread.
inline constexpr qint64 MaxFeedBytes = 1024 * 1024;
inline constexpr qint64 MaxSignatureBytes = 1024;
// No release of a tray app is near this; a bigger size is a broken feed.
inline constexpr qint64 MaxArchiveBytes = qint64(1) << 30;
// Every field is bounded before it is read further, signed or not: a feed
// is text for one small window.
inline constexpr qsizetype MaxVersionChars = 32;
inline constexpr qsizetype MaxNotesChars = 20'000;
inline constexpr qsizetype MaxUrlChars = 2048;
inline constexpr qsizetype MaxSignatureChars = 128;

// Whether the updater may fetch url: https from any host, http only from
// this machine (where nobody sits between the two ends).
bool isAllowedUrl(const QUrl &url);
// Where the feed's signature lies.
QUrl signatureUrl(const QUrl &feedUrl);

// The item a feed fetched from feedUrl describes; none when the bytes are
// not such a feed (why, in error).
std::optional<UpdateItem> parse(const QByteArray &bytes, const QUrl &feedUrl, QString *error = nullptr);

// The numbers of a dotted version ("2.10.1"); none unless it is only digits
// and single dots, at most MaxVersionChars long.
std::optional<QList<int>> versionParts(const QString &version);
// Whether candidate is a later version than current, part by part, missing
// parts counting as 0 ("2.1" equals "2.1.0"). An unreadable version is never newer.
bool isNewer(const QString &candidate, const QString &current);

} // namespace updatefeed
