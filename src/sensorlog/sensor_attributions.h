// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

#include "platform/desktop/pipewire_sensor_streams.h"
#include "platform/desktop/program_identifier.h"
#include "platform/desktop/pulse_recording_streams.h"
#include "platform/desktop/video_device_holders.h"

// Who uses the microphone and the cameras now, as "mic:ID" and "cam:ID"
// entries. A recording stream of the sound server counts for the program it
// claims to be only when that program really holds a connection to the
// server; a PipeWire stream counts for the process the server saw connect its
// client, never for what the stream says of itself. A stream that cannot be
// credited is left out, and the app then sees the sensor running without
// anyone named: an unattributed use. A use seen by several sources is one
// entry.
class SensorAttributions final : public QObject
{
    Q_OBJECT

public:
    SensorAttributions(QString procRoot, QString devRoot, QStringList dataDirs, QObject *parent = nullptr);

    // Sorted, without repeats.
    const QStringList &entries() const { return m_entries; }

signals:
    void entriesChanged();

private:
    void update();
    std::optional<pid_t> recorder(const RecordingStream &stream) const;
    QString streamProgram(const PipeWireSensorUse &use);

    QString m_procRoot;
    ProgramIdentifier m_identifier;
    PulseRecordingStreams m_streams;
    PipeWireSensorStreams m_pipeWire;
    VideoDeviceHolders m_cameras;
    QStringList m_entries;
};
