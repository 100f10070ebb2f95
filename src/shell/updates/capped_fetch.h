// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QObject;

// What one fetch brought: the body, or why there is none.
struct FetchResult
{
    QByteArray body;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// How long a fetch may wait for the next byte before giving up.
inline constexpr int FetchTransferTimeoutMs = 30'000;

// Fetches url on the event loop and calls done once with what came back.
// A body larger than capBytes is refused as soon as it shows (by its
// announced length or by what has arrived) and the transfer cut off. Only a
// final 200 answer counts. Nothing runs after context is gone.
void fetchCapped(QNetworkAccessManager &network, const QUrl &url, qint64 capBytes, QObject *context,
                 std::function<void(const FetchResult &)> done);
