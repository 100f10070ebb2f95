// SPDX-License-Identifier: MIT
#include "platform/desktop/sound_server_audio_input.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// A status file is a few lines; more than this is not one.
constexpr qint64 MaxStatusBytes = 4096;

// Gives dir/entry for each subdirectory of dir whose name matches, in name order; a missing or
// unreadable dir gives an empty list.
QStringList matchingEntries(const QString &dir, const QRegularExpression &name)
{
    QStringList paths;
    const QStringList entries = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (name.match(entry).hasMatch())
            paths << dir + QLatin1Char('/') + entry;
    }
    return paths;
}

} // namespace

SoundServerAudioInput::SoundServerAudioInput(QString procAsoundRoot,
                                             std::shared_ptr<const PipeWireSensorStreams> pipeWire)
    : m_procAsoundRoot(std::move(procAsoundRoot))
    , m_pipeWire(std::move(pipeWire))
{
}

bool SoundServerAudioInput::isRunning()
{
    // True as soon as one source reports recording: the sound server's recording streams,
    // PipeWire's microphone flag when a PipeWire source was given, or a running capture substream;
    // the /proc walk runs only when the first two say no.
    return !m_streams.recordings().isEmpty() || (m_pipeWire && m_pipeWire->state().microphoneRunning)
        || captureRunning(m_procAsoundRoot);
}

bool SoundServerAudioInput::captureRunning(const QString &procAsoundRoot)
{
    static const QRegularExpression card(QStringLiteral("^card[0-9]+$"));
    // Capture PCM directories end in 'c' (pcm0c); playback ones such as pcm0p never match and are
    // skipped.
    static const QRegularExpression capture(QStringLiteral("^pcm[0-9]+c$"));
    static const QRegularExpression substream(QStringLiteral("^sub[0-9]+$"));
    for (const QString &cardDir : matchingEntries(procAsoundRoot, card)) {
        for (const QString &pcmDir : matchingEntries(cardDir, capture)) {
            for (const QString &subDir : matchingEntries(pcmDir, substream)) {
                QFile status(subDir + QStringLiteral("/status"));
                // A substream whose status can't be opened counts as not running, and the walk
                // goes on to the next one.
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                // "state: RUNNING" is the first line of a running substream;
                // a closed one reads "closed".
                const QList<QByteArray> lines = status.read(MaxStatusBytes).split('\n');
                for (const QByteArray &line : lines) {
                    if (line.trimmed() == "state: RUNNING")
                        return true;
                }
            }
        }
    }
    // No running substream anywhere, which includes a root that is missing or holds no cards.
    return false;
}
