// SPDX-License-Identifier: MIT
#include "sensorlog/sensor_attributions.h"

#include "platform/linux/unix_socket_peers.h"

SensorAttributions::SensorAttributions(QString procRoot, QString devRoot, QStringList dataDirs, QObject *parent)
    : QObject(parent)
    , m_procRoot(procRoot)
    , m_identifier(procRoot, std::move(dataDirs))
    , m_cameras(procRoot, std::move(devRoot))
{
    connect(&m_streams, &PulseRecordingStreams::changed, this, &SensorAttributions::update);
    connect(&m_streams, &PulseRecordingStreams::connectedChanged, this, &SensorAttributions::update);
    connect(&m_cameras, &VideoDeviceHolders::changed, this, &SensorAttributions::update);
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

void SensorAttributions::update()
{
    QStringList entries;
    for (const RecordingStream &stream : m_streams.recordings()) {
        const std::optional<pid_t> pid = recorder(stream);
        const QString id = pid ? m_identifier.identify(*pid) : QString();
        if (!id.isEmpty())
            entries << QStringLiteral("mic:") + id;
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
