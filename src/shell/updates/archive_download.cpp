// SPDX-License-Identifier: MIT
#include "shell/updates/archive_download.h"

#include <limits>

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "platform/log.h"
#include "shell/updates/capped_fetch.h"

namespace {

// Bytes taken from the network per write, so one huge arrival does not
// stall the event loop.
constexpr qint64 ChunkBytes = 256 * 1024;

} // namespace

// The reply is made per download in start(), so the constructor only keeps the network manager.
ArchiveDownload::ArchiveDownload(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

// Disconnecting first keeps the abort's finished signal from reaching complete() while this object
// is being destroyed.
ArchiveDownload::~ArchiveDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // m_file removes what it wrote.
}

// A URL whose last piece is unusable gets the fixed prefix joined with the version, before
// create() adds any number.
QString ArchiveDownload::fileName(const UpdateItem &item)
{
    // The path is decoded: "%2F" or "%00" are a slash and a NUL by now, and
    // the cleaning refuses them with everything else out of the ordinary.
    return DownloadFile::cleanName(QFileInfo(item.archiveUrl.path(QUrl::FullyDecoded)).fileName(),
                                   QStringLiteral("Kivimo-") + item.version);
}

// Everything from an earlier run is reset before the file is made, so a failed create() ends
// through end() with no reply ever started.
void ArchiveDownload::start(const UpdateItem &item, const QByteArray &publicKey, const QString &folder)
{
    if (running())
        return;
    m_item = item;
    m_publicKey = publicKey;
    m_received = 0;
    m_refusal.clear();
    m_verifier = std::make_unique<ed25519::StreamVerifier>();
    QString why;
    if (!m_file.create(folder, fileName(item), &why)) {
        end(Outcome::failed, why);
        return;
    }

    FetchLimits limits = m_limits;
    // The deadline grows with the announced size: a 64 MiB archive adds 2048 s to the limit's own
    // deadline. The sum is clamped to int so a huge size cannot overflow the timer.
    limits.deadlineMs = int(std::min<qint64>(std::numeric_limits<int>::max(),
                                             m_limits.deadlineMs + item.archiveSize / DeadlineBytesPerSecond * 1000));
    // The callback only records why; guardedGet aborts the reply, and the finished signal that
    // follows lets complete() report the reason.
    m_reply = guardedGet(m_network, item.archiveUrl, limits, [this](const QString &why) { m_refusal = why; });
    m_reply->setParent(this);
    m_reply->setReadBufferSize(ChunkBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &ArchiveDownload::receive);
    connect(m_reply, &QNetworkReply::finished, this, &ArchiveDownload::complete);
    emit progressed(0, m_item.archiveSize);
}

void ArchiveDownload::cancel()
{
    if (running())
        end(Outcome::cancelled, QString());
}

// Drains the reply in chunks, checking the count before writing and hashing, and stops as soon as
// a refusal is set so nothing after it reaches the file or the verifier.
void ArchiveDownload::receive()
{
    while (m_reply && m_refusal.isEmpty() && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(ChunkBytes);
        m_received += piece.size();
        // With 1000 bytes announced, the chunk that takes the count to 1200 is refused before it
        // is written, so the surplus never reaches disk.
        if (m_received > m_item.archiveSize) {
            m_refusal = QStringLiteral("more than the %1 bytes the feed announced").arg(m_item.archiveSize);
            // Emits finished at once; complete() reports the refusal.
            m_reply->abort();
            return;
        }
        if (!m_file.write(piece)) {
            m_refusal = QStringLiteral("cannot write %1").arg(m_file.partPath());
            m_reply->abort();
            return;
        }
        m_verifier->add(piece);
        emit progressed(m_received, m_item.archiveSize);
    }
}

// Reads what is still buffered, then checks refusal, network error, status, exact size and
// signature in that order; the first failure is the reason reported, and only when all pass does
// the .part get its name.
void ArchiveDownload::complete()
{
    if (m_refusal.isEmpty())
        receive();
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_refusal.isEmpty())
        return end(Outcome::failed, m_refusal);
    if (reply->error() != QNetworkReply::NoError)
        return end(Outcome::failed, reply->errorString());
    if (status != 200)
        return end(Outcome::failed, QStringLiteral("HTTP status %1").arg(status));
    if (m_received != m_item.archiveSize)
        return end(Outcome::failed,
                   QStringLiteral("%1 bytes where the feed announced %2").arg(m_received).arg(m_item.archiveSize));
    if (!m_verifier->verify(m_publicKey, m_item.archiveSignature))
        return end(Outcome::badSignature, QStringLiteral("the signature does not match"));
    QString why;
    if (!m_file.keep(&why))
        return end(Outcome::failed, why);
    end(Outcome::saved, QString());
}

// Detaching and aborting before emitting means no late signal from the reply reaches this object.
// deleteLater is used because end() may run inside the reply's own finished signal.
void ArchiveDownload::end(Outcome outcome, const QString &why)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    QString path;
    if (outcome == Outcome::saved) {
        path = m_file.path();
    } else {
        // Half an archive or an unsigned one is of no use to anyone. Only
        // the file made here goes, whatever lies beside it.
        m_file.discard();
        if (outcome != Outcome::cancelled)
            qCWarning(lcApp, "Update download from %s failed: %s", qUtf8Printable(m_item.archiveUrl.toString()),
                      qUtf8Printable(why));
    }
    // Dropping the verifier means each start() hashes from a fresh state.
    m_verifier.reset();
    emit finished(outcome, path);
}
