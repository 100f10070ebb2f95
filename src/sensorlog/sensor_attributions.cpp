// SPDX-License-Identifier: MIT
#include "sensorlog/sensor_attributions.h"

#include <QFileInfo>

#include "link/requirement.h"
#include "platform/posix/process_files.h"
#include "platform/posix/unix_socket_peers.h"

namespace {

bool isDesktopPortal(const QString &executable)
{
    return QFileInfo(executable).fileName() == QStringLiteral("xdg-desktop-portal");
}

} // namespace

SensorAttributions::SensorAttributions(QString procRoot, QString devRoot, QStringList dataDirs, QObject *parent)
    : QObject(parent)
    , m_procRoot(procRoot)
    , m_identifier(procRoot, std::move(dataDirs))
    , m_cameras(procRoot, std::move(devRoot))
{
    connect(&m_streams, &PulseRecordingStreams::changed, this, &SensorAttributions::update);
    connect(&m_streams, &PulseRecordingStreams::connectedChanged, this, &SensorAttributions::update);
    connect(&m_cameras, &VideoDeviceHolders::changed, this, &SensorAttributions::update);
    connect(&m_pipeWire, &PipeWireSensorStreams::changed, this, &SensorAttributions::update);
    update();
}

std::optional<pid_t> SensorAttributions::recorder(const RecordingStream &stream) const
{
    // Both ids are checked: under PulseAudio itself any client may also
    // write the key PipeWire's server sets.
    for (const std::optional<pid_t> &pid : {stream.serverPid, stream.claimedPid}) {
        if (pid && holdsConnectionTo(m_procRoot, *pid, m_streams.socketPath()))
            return pid;
    }
    return std::nullopt;
}

QString SensorAttributions::streamProgram(const PipeWireSensorUse &use)
{
    if (!use.pid)
        return {};
    const QString executable = executablePath(m_procRoot, *use.pid);
    if (executable.isEmpty())
        return {};
    // Only a program that root put in place is taken for what its name says;
    // any other of that name is named as itself.
    const bool installed = runsAnchoredProgram(*use.pid);
    // The media servers' own streams serve others: the sound server's
    // clients are credited through its own protocol above.
    if (installed && VideoDeviceHolders::isMediaServer(executable))
        return {};
    // A portal opens the connection for the app it serves and names it; an
    // app it could not name stays unnamed rather than become the portal.
    if (installed && isDesktopPortal(executable)) {
        const QString app = QString::fromUtf8(use.portalAppId);
        return ProgramIdentifier::isAppId(app) ? app : QString();
    }
    // The pid is the one that connected; should that process have handed its
    // connection on and ended, the pid may have passed to another program.
    if (!holdsConnectionTo(m_procRoot, *use.pid, m_pipeWire.socketPath()))
        return {};
    return m_identifier.identify(*use.pid);
}

void SensorAttributions::update()
{
    QStringList entries;
    for (const RecordingStream &stream : m_streams.recordings()) {
        const std::optional<pid_t> pid = recorder(stream);
        const QString id = pid ? m_identifier.identify(*pid) : QString();
        if (!id.isEmpty())
            entries << QStringLiteral("mic:") + id;
    }
    for (const PipeWireSensorUse &use : m_pipeWire.state().uses) {
        const QString id = streamProgram(use);
        if (!id.isEmpty())
            entries << (use.sensor == PipeWireSensor::Camera ? QStringLiteral("cam:") : QStringLiteral("mic:")) + id;
    }
    for (const pid_t pid : m_cameras.holders()) {
        const QString id = m_identifier.identify(pid);
        if (!id.isEmpty())
            entries << QStringLiteral("cam:") + id;
    }
    entries.sort();
    entries.removeDuplicates();
    if (entries == m_entries)
        return;
    m_entries = entries;
    emit entriesChanged();
}
