// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/updates/capped_fetch.h"
#include "shell/updates/download_file.h"
#include "shell/updates/ed25519.h"
#include "shell/updates/update_feed.h"

class QNetworkAccessManager;
class QNetworkReply;

// Downloads an update's archive into a folder, checking its size and its
// signature as the bytes arrive. Until the check passes the file has a
// ".part" name; an archive that fails it, or whose download is cancelled or
// takes too long, is deleted.
class ArchiveDownload final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        saved,
        badSignature,
        failed,
        cancelled,
    };
    Q_ENUM(Outcome)

    explicit ArchiveDownload(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~ArchiveDownload() override;

    // Starts downloading item's archive into folder (made when missing);
    // nothing when a download is running.
    void start(const UpdateItem &item, const QByteArray &publicKey, const QString &folder);
    bool running() const { return !m_reply.isNull(); }
    // Stops a running download and deletes what it wrote.
    void cancel();

    // How long a download may take: the idle limit as given, the overall
    // deadline this plus a second for every DeadlineBytesPerSecond of the
    // archive, so a big one at a modest speed still makes it.
    void setLimits(const FetchLimits &limits) { m_limits = limits; }
    static constexpr qint64 DeadlineBytesPerSecond = 32 * 1024;
    static constexpr FetchLimits DefaultLimits{30'000, 10 * 60'000};

    // The file name an archive gets: the last piece of its URL path when that
    // is made of ordinary characters, "Kivimo-<version>" otherwise.
    static QString fileName(const UpdateItem &item);

signals:
    void progressed(qint64 receivedBytes, qint64 totalBytes);
    // path is where the archive was saved; empty unless outcome is saved.
    void finished(ArchiveDownload::Outcome outcome, const QString &path);

private:
    void receive();
    void complete();
    void end(Outcome outcome, const QString &why);

    QNetworkAccessManager &m_network;
    QPointer<QNetworkReply> m_reply;
    UpdateItem m_item;
    QByteArray m_publicKey;
    DownloadFile m_file;
    FetchLimits m_limits = DefaultLimits;
    std::unique_ptr<ed25519::StreamVerifier> m_verifier;
    qint64 m_received = 0;
    QString m_refusal;
};
