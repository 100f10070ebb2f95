// SPDX-License-Identifier: MIT
#include "shell/updates/capped_fetch.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

void fetchCapped(QNetworkAccessManager &network, const QUrl &url, qint64 capBytes, QObject *context,
                 std::function<void(const FetchResult &)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(FetchTransferTimeoutMs);
    // Signatures are over the exact bytes: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = network.get(request);
    // Goes with its context, which cancels it.
    reply->setParent(context);

    struct State
    {
        QByteArray body;
        QString refusal;
    };
    auto state = std::make_shared<State>();
    auto refuse = [reply, state, capBytes] {
        state->refusal = QStringLiteral("more than %1 bytes").arg(capBytes);
        state->body.clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, capBytes, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (state->refusal.isEmpty() && length.isValid() && length.toLongLong() > capBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, capBytes, refuse] {
        if (!state->refusal.isEmpty())
            return;
        state->body += reply->read(capBytes + 1 - state->body.size());
        if (state->body.size() > capBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, capBytes, done = std::move(done)] {
        reply->deleteLater();
        FetchResult result;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!state->refusal.isEmpty()) {
            result.error = state->refusal;
        } else if (reply->error() != QNetworkReply::NoError) {
            result.error = reply->errorString();
        } else {
            state->body += reply->read(capBytes + 1 - state->body.size());
            if (state->body.size() > capBytes)
                result.error = QStringLiteral("more than %1 bytes").arg(capBytes);
            else if (status != 200)
                result.error = QStringLiteral("HTTP status %1").arg(status);
            else
                result.body = state->body;
        }
        done(result);
    });
}
