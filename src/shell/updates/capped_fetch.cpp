// SPDX-License-Identifier: MIT
#include "shell/updates/capped_fetch.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "shell/updates/update_feed.h"

// Two limits guard the transfer. The transfer timeout covers idle time, and a single-shot timer
// covers the whole transfer and stops when the reply finishes.
QNetworkReply *guardedGet(QNetworkAccessManager &network, const QUrl &url, const FetchLimits &limits,
                          std::function<void(const QString &why)> refused)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.idleMs);
    // Signatures are over the exact bytes: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    // With this policy each redirect waits until redirectAllowed is emitted, so the address check
    // below runs before any request goes to the new target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    QNetworkReply *reply = network.get(request);

    // The redirect handler and the deadline timer share this callback. The done flag makes refused
    // run at most once even when both fire.
    auto refuse = std::make_shared<std::function<void(const QString &)>>(
        [reply, refused = std::move(refused), done = false](const QString &why) mutable {
            if (done)
                return;
            done = true;
            refused(why);
            reply->abort();
        });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refuse](const QUrl &target) {
        if (updatefeed::isAllowedUrl(target))
            emit reply->redirectAllowed();
        else
            (*refuse)(QStringLiteral("redirected to %1, which is not https").arg(target.toString()));
    });
    // Because the timer is parented to the reply, it goes away with the reply, so a late timeout
    // cannot reach a deleted one.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [refuse, limits] {
        (*refuse)(QStringLiteral("not done within %1 s").arg(limits.deadlineMs / 1000.0));
    });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(limits.deadlineMs);
    return reply;
}

// The handlers outlive this call, so their State is shared through shared_ptr. Once a refusal is
// set, the body is cleared and later reads are ignored.
void fetchCapped(QNetworkAccessManager &network, const QUrl &url, qint64 capBytes, const FetchLimits &limits,
                 QObject *context, std::function<void(const FetchResult &)> done)
{
    struct State
    {
        QByteArray body;
        QString refusal;
        bool oversized = false;
    };
    auto state = std::make_shared<State>();
    QNetworkReply *reply = guardedGet(network, url, limits, [state](const QString &why) {
        state->refusal = why;
        state->body.clear();
    });
    // Goes with its context, which cancels it.
    reply->setParent(context);

    // Runs only when no refusal exists yet, so a redirect or deadline refusal keeps its own
    // message and is not marked oversized.
    const auto tooBig = [reply, state, capBytes] {
        if (!state->refusal.isEmpty())
            return;
        state->refusal = QStringLiteral("more than %1 bytes").arg(capBytes);
        state->oversized = true;
        state->body.clear();
        reply->abort();
    };
    // An announced Content-Length above the cap stops the transfer before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, capBytes, tooBig] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (state->refusal.isEmpty() && length.isValid() && length.toLongLong() > capBytes)
            tooBig();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, capBytes, tooBig] {
        if (!state->refusal.isEmpty())
            return;
        // Reads at most one byte past the cap. With a cap of 100 and 60 bytes held, up to 41 are
        // read, and reaching 101 proves the body too big without storing more.
        state->body += reply->read(capBytes + 1 - state->body.size());
        if (state->body.size() > capBytes)
            tooBig();
    });
    // Bound to context, so done is never called once context is gone. The reply is deleted later
    // because it is the sender of this very signal.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, capBytes, done = std::move(done)] {
        reply->deleteLater();
        FetchResult result;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!state->refusal.isEmpty()) {
            result.error = state->refusal;
            result.oversized = state->oversized;
        } else if (reply->error() != QNetworkReply::NoError) {
            result.error = reply->errorString();
        } else {
            // Bytes still buffered at the finish go through the same cap, and being oversized is
            // reported ahead of a bad status.
            state->body += reply->read(capBytes + 1 - state->body.size());
            result.oversized = state->body.size() > capBytes;
            if (result.oversized)
                result.error = QStringLiteral("more than %1 bytes").arg(capBytes);
            else if (status != 200)
                result.error = QStringLiteral("HTTP status %1").arg(status);
            else
                result.body = state->body;
        }
        done(result);
    });
}
