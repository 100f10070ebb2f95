// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "shell/updates/archive_download.h"

class Updates;
class WindowActions;

// What the "update" window shows: the version the updater found and its
// notes, that the app is up to date, that a check runs or why the user's
// check failed; the archive's download with its progress and its outcome.
class UpdateModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)
    Q_PROPERTY(QString downloadTitle READ downloadTitle NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool statusIsProblem READ statusIsProblem NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)

public:
    enum class Stage {
        ready,
        downloading,
        saved,
        badSignature,
        failed,
        cancelled,
    };

    // downloadFolder receives the archives; the user's download folder in the app.
    UpdateModel(Updates &updates, WindowActions &windows, QNetworkAccessManager &network, const Calendar &calendar,
                const QString &downloadFolder = defaultDownloadFolder(), QObject *parent = nullptr);

    static QString defaultDownloadFolder();

    QString heading() const;
    QString versionText() const;
    bool hasUpdate() const;
    QString notes() const;
    // The download button: shown for a found version until its archive is saved.
    bool showsDownload() const;
    bool canDownload() const;
    QString downloadTitle() const;
    bool showsProgress() const;
    // 0 to 1.
    double progress() const;
    QString progressText() const;
    QString status() const;
    bool statusIsProblem() const;
    // A running download can be stopped.
    bool canCancel() const { return m_stage == Stage::downloading; }
    Stage stage() const { return m_stage; }

    // How long a download may take; the user's download folder's defaults otherwise.
    void setDownloadLimits(const FetchLimits &limits) { m_download.setLimits(limits); }

    Q_INVOKABLE void download();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void foundChanged();
    void progressed(qint64 received, qint64 total);
    void finished(ArchiveDownload::Outcome outcome, const QString &path);

    Updates &m_updates;
    WindowActions &m_windows;
    const Calendar m_calendar;
    const QString m_downloadFolder;
    ArchiveDownload m_download;
    Stage m_stage = Stage::ready;
    qint64 m_received = 0;
    qint64 m_total = 0;
    QString m_savedPath;
};
