// SPDX-License-Identifier: MIT
#include "platform/desktop/video_device_holders.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "platform/posix/process_files.h"

namespace {

// One read takes as many whole events as fit; readEvents reads again until the queue is empty.
constexpr size_t EventBufferBytes = 4096;

} // namespace

VideoDeviceHolders::VideoDeviceHolders(QString procRoot, QString devRoot, QObject *parent)
    : QObject(parent)
    , m_procRoot(std::move(procRoot))
    , m_devRoot(QDir::cleanPath(std::move(devRoot)))
{
    // Non-blocking lets readEvents read until nothing is left. If inotify can't be set up there
    // are no watches, and only the safety timer scans.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &VideoDeviceHolders::readEvents);
        // New and removed device nodes (a camera plugged in or out).
        ::inotify_add_watch(m_inotify, QFile::encodeName(m_devRoot).constData(), IN_CREATE | IN_DELETE);
    }
    // A burst of opens and closes is one scan.
    m_soonScan.setSingleShot(true);
    // Interval 0 runs the scan once control returns to the event loop; a restart while it is
    // pending still gives one scan.
    m_soonScan.setInterval(0);
    connect(&m_soonScan, &QTimer::timeout, this, &VideoDeviceHolders::scan);
    m_followUpScan.setSingleShot(true);
    // Each event restarts this timer, so it fires FollowUpScanMs after the last event of a burst.
    m_followUpScan.setInterval(FollowUpScanMs);
    connect(&m_followUpScan, &QTimer::timeout, this, &VideoDeviceHolders::scan);
    // Nodes we may not watch, and events missed, are caught by this.
    m_safetyScan.setInterval(SafetyScanIntervalMs);
    connect(&m_safetyScan, &QTimer::timeout, this, &VideoDeviceHolders::scan);
    m_safetyScan.start();
    // The node watches and a first scan come last, so holders() is filled right after
    // construction.
    watchDevices();
    scan();
}

VideoDeviceHolders::~VideoDeviceHolders()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

QStringList VideoDeviceHolders::deviceNodes(const QString &devRoot)
{
    // Only videoN names such as video0 count; other device nodes in devRoot are left out.
    static const QRegularExpression videoName(QStringLiteral("^video[0-9]+$"));
    QStringList nodes;
    const QDir dir(devRoot);
    // Device nodes are character devices, which QDir lists only with QDir::System.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (videoName.match(name).hasMatch())
            nodes << QDir::cleanPath(dir.filePath(name));
    }
    return nodes;
}

bool VideoDeviceHolders::isMediaServer(const QString &executable)
{
    static const QStringList servers{QStringLiteral("pipewire"), QStringLiteral("pipewire-pulse"),
                                     QStringLiteral("wireplumber"), QStringLiteral("pipewire-media-session")};
    return servers.contains(QFileInfo(executable).fileName());
}

void VideoDeviceHolders::watchDevices()
{
    if (m_inotify < 0)
        return;
    const QStringList nodes = deviceNodes(m_devRoot);
    for (const QString &node : nodes) {
        // A node already watched is skipped, so m_watched holds each node once.
        if (m_watched.contains(node))
            continue;
        // Needs read access to the node; without it the safety scan serves.
        if (::inotify_add_watch(m_inotify, QFile::encodeName(node).constData(), IN_OPEN | IN_CLOSE) >= 0)
            m_watched << node;
    }
    // A removed node's watch ends by itself (IN_IGNORED).
    m_watched.removeIf([&nodes](const QString &node) { return !nodes.contains(node); });
}

void VideoDeviceHolders::readEvents()
{
    alignas(inotify_event) char buffer[EventBufferBytes];
    bool nodesChanged = false;
    for (;;) {
        // Reads until the queue is empty: a non-blocking read then returns -1, and 0 also ends the
        // loop.
        const ssize_t length = ::read(m_inotify, buffer, sizeof(buffer));
        if (length <= 0)
            break;
        // Records vary in length: a fixed header plus len bytes of name. Example: an event with
        // len 16 puts the next one at sizeof(inotify_event) + 16.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Only directory events mean the set of nodes changed; open and close events on the
            // nodes just lead to scans.
            if (event->mask & (IN_CREATE | IN_DELETE))
                nodesChanged = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (nodesChanged)
        watchDevices();
    // Every batch of events, whatever its kind, schedules both the soon scan and the follow-up
    // scan.
    m_soonScan.start();
    m_followUpScan.start();
}

void VideoDeviceHolders::scan()
{
    const QStringList nodes = deviceNodes(m_devRoot);
    QList<pid_t> holders;
    // With no video nodes the /proc walk is skipped and the holder list becomes empty.
    if (!nodes.isEmpty()) {
        const QSet<QString> wanted(nodes.cbegin(), nodes.cend());
        for (const pid_t pid : processIds(m_procRoot)) {
            const QStringList targets = openFileTargets(m_procRoot, pid);
            const bool holds = std::any_of(targets.cbegin(), targets.cend(),
                                           [&wanted](const QString &target) { return wanted.contains(target); });
            // The executable is looked up only for processes that hold a node.
            if (holds && !isMediaServer(executablePath(m_procRoot, pid)))
                holders << pid;
        }
    }
    // Sorting keeps holders() ascending and lets the comparison ignore the order the processes
    // were found in.
    std::sort(holders.begin(), holders.end());
    // An unchanged result emits nothing, so the safety scans stay quiet when nothing happens.
    if (holders == m_holders)
        return;
    m_holders = holders;
    emit changed();
}
