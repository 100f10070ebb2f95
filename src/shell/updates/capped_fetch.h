// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// What one fetch brought: the body, or why there is none.
struct FetchResult
{
    QByteArray body;
    QString error;
    // The answer was larger than the fetch allows: the server's fault, not the connection's.
    bool oversized = false;

    bool ok() const { return error.isEmpty(); }
};

// How long a transfer may take: idleMs without a byte, deadlineMs in all,
// so a server that drips a byte now and then cannot hold it forever.
struct FetchLimits
{
    int idleMs = 30'000;
    int deadlineMs = 60'000;
};

// At most this many redirects, each to an address the updater may fetch.
inline constexpr int MaxRedirects = 5;

// Starts a GET of url as the updater fetches: exact bytes, redirects only
// to allowed addresses. refused runs, once at most, with why the transfer
// must stop (a redirect elsewhere, the deadline passed), and the reply is
// then aborted.
QNetworkReply *guardedGet(QNetworkAccessManager &network, const QUrl &url, const FetchLimits &limits,
                          std::function<void(const QString &why)> refused);

// Fetches url on the event loop and calls done once with what came back.
// A body larger than capBytes is refused as soon as it shows (by its
// announced length or by what has arrived) and the transfer cut off. Only a
// final 200 answer counts. Nothing runs after context is gone.
void fetchCapped(QNetworkAccessManager &network, const QUrl &url, qint64 capBytes, const FetchLimits &limits,
                 QObject *context, std::function<void(const FetchResult &)> done);
