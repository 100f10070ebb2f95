// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>

// The processes that hold a video device (devRoot/video*) open, found by a
// scan of procRoot/*/fd, scanned again whenever a device node is opened or
// closed (inotify) and on a slow safety timer. The sound and camera servers
// (PipeWire, WirePlumber) keep devices open for others and are left out.
class VideoDeviceHolders final : public QObject
{
    Q_OBJECT

public:
    static constexpr int SafetyScanIntervalMs = 30'000;
    // The open event comes before the opener's descriptor is in its table:
    // a second look a little later finds it.
    static constexpr int FollowUpScanMs = 200;

    VideoDeviceHolders(QString procRoot, QString devRoot, QObject *parent = nullptr);
    ~VideoDeviceHolders() override;

    // As of the last scan, in ascending order.
    const QList<pid_t> &holders() const { return m_holders; }
    // Scans now; emits changed() when the holders differ from the last scan.
    void scan();

    // The video device nodes under devRoot.
    static QStringList deviceNodes(const QString &devRoot);
    // Whether the program at this path is a media server, not a user of a device.
    static bool isMediaServer(const QString &executable);

signals:
    void changed();

private:
    void watchDevices();
    void readEvents();

    QString m_procRoot;
    QString m_devRoot;
    QList<pid_t> m_holders;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_watched;
    QTimer m_safetyScan;
    QTimer m_soonScan;
    QTimer m_followUpScan;
};
