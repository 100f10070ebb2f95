// SPDX-License-Identifier: MIT
#include "shell/updates/archive_download.h"

#include <QDir>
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

QString partPath(const QString &target)
{
    return target + QStringLiteral(".part");
}

} // namespace

ArchiveDownload::ArchiveDownload(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

ArchiveDownload::~ArchiveDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        if (m_file.isOpen())
            m_file.remove();
    }
}

QString ArchiveDownload::targetPath(const UpdateItem &item, const QString &folder)
{
    QString name = QFileInfo(item.archiveUrl.path()).fileName();
    // No hidden files, no parent folders, no separators of any system.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('\\')))
        name = QStringLiteral("Kivimo-") + item.version;
    const QDir dir(folder);
    // The number goes before the extension, a compressed tar's two included.
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && QStringView(name).left(dot).endsWith(QLatin1String(".tar")))
        dot -= 4;
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    QString path = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(partPath(path)); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return path;
}

void ArchiveDownload::start(const UpdateItem &item, const QByteArray &publicKey, const QString &folder)
{
    if (running())
        return;
    m_item = item;
    m_publicKey = publicKey;
    m_received = 0;
    m_refusal.clear();
    m_verifier = std::make_unique<ed25519::StreamVerifier>();
    if (!QDir().mkpath(folder)) {
        end(Outcome::failed, QStringLiteral("cannot make the folder %1").arg(folder));
        return;
    }
    m_target = targetPath(item, folder);
    m_file.setFileName(partPath(m_target));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        end(Outcome::failed, QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }

    QNetworkRequest request(item.archiveUrl);
    request.setTransferTimeout(FetchTransferTimeoutMs);
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network.get(request);
    m_reply->setParent(this);
    m_reply->setReadBufferSize(ChunkBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &ArchiveDownload::receive);
    connect(m_reply, &QNetworkReply::finished, this, &ArchiveDownload::complete);
    emit progressed(0, m_item.archiveSize);
}

void ArchiveDownload::receive()
{
    while (m_reply && m_refusal.isEmpty() && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(ChunkBytes);
        m_received += piece.size();
        if (m_received > m_item.archiveSize) {
            m_refusal = QStringLiteral("more than the %1 bytes the feed announced").arg(m_item.archiveSize);
            // Emits finished at once; complete() reports the refusal.
            m_reply->abort();
            return;
        }
        if (m_file.write(piece) != piece.size()) {
            m_refusal = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
            m_reply->abort();
            return;
        }
        m_verifier->add(piece);
        emit progressed(m_received, m_item.archiveSize);
    }
}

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
    if (!m_file.flush() || !m_file.rename(m_target))
        return end(Outcome::failed, QStringLiteral("cannot save %1: %2").arg(m_target, m_file.errorString()));
    end(Outcome::saved, QString());
}

void ArchiveDownload::end(Outcome outcome, const QString &why)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    QString path;
    if (outcome == Outcome::saved) {
        m_file.close();
        path = m_target;
    } else {
        // Half an archive or an unsigned one is of no use to anyone. A file
        // not opened here is not ours to delete.
        if (m_file.isOpen())
            m_file.remove();
        qCWarning(lcApp, "Update download from %s failed: %s", qUtf8Printable(m_item.archiveUrl.toString()),
                  qUtf8Printable(why));
    }
    m_verifier.reset();
    emit finished(outcome, path);
}
