// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/updates/ed25519.h"
#include "shell/updates/update_feed.h"

class QNetworkAccessManager;
class QNetworkReply;

// Downloads an update's archive into a folder, checking its size and its
// signature as the bytes arrive. Until the check passes the file has a
// ".part" name; an archive that fails it is deleted.
class ArchiveDownload final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        saved,
        badSignature,
        failed,
    };
    Q_ENUM(Outcome)

    explicit ArchiveDownload(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~ArchiveDownload() override;

    // Starts downloading item's archive into folder (made when missing);
    // nothing when a download is running.
    void start(const UpdateItem &item, const QByteArray &publicKey, const QString &folder);
    bool running() const { return !m_reply.isNull(); }

    // The file name an archive gets in folder: the last piece of its URL
    // path, or "Kivimo-<version>" when that is unusable, numbered " (2)",
    // " (3)"... before the extension when the name is taken.
    static QString targetPath(const UpdateItem &item, const QString &folder);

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
    QString m_target;
    QFile m_file;
    std::unique_ptr<ed25519::StreamVerifier> m_verifier;
    qint64 m_received = 0;
    QString m_refusal;
};
