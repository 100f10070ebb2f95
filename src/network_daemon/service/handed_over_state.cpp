// SPDX-License-Identifier: MIT
#include "network_daemon/service/handed_over_state.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "platform/log.h"

namespace {

// A file only this daemon's user could have written: another user's would
// hand it counts.
bool isOwnPrivateFile(const QString &path)
{
    // lstat does not follow a symbolic link, which then fails S_ISREG. Any group or other bit
    // fails too: 0600 passes, 0640 does not.
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

QJsonArray marksToJson(const QList<EbpfFlowSource::SocketMarks> &marks)
{
    QJsonArray sockets;
    for (const EbpfFlowSource::SocketMarks &each : marks) {
        // The 64-bit cookie goes as a decimal string, since a JSON number read as a double holds
        // integers exactly only up to 2^53.
        sockets.append(QJsonArray{QString::number(each.cookie), qint64(each.flags), qint64(each.receivedEnd),
                                  qint64(each.sentEnd)});
    }
    return sockets;
}

QList<EbpfFlowSource::SocketMarks> marksFromJson(const QJsonArray &sockets)
{
    QList<EbpfFlowSource::SocketMarks> marks;
    for (const QJsonValue &value : sockets) {
        const QJsonArray socket = value.toArray();
        bool read = false;
        // A non-array element reads as empty, so its cookie fails to parse. Entries without
        // exactly four elements are skipped, not fatal. The other three are cut to 32 bits.
        const quint64 cookie = socket.at(0).toString().toULongLong(&read);
        if (!read || socket.size() != 4)
            continue;
        marks.append(EbpfFlowSource::SocketMarks{cookie, quint32(socket.at(1).toInteger()),
                                                 quint32(socket.at(2).toInteger()), quint32(socket.at(3).toInteger())});
    }
    return marks;
}

} // namespace

HandedOverState::HandedOverState(Counter &counter, EbpfFlowSource &kernelSource, QString directory)
    : m_counter(counter)
    , m_kernelSource(kernelSource)
    , m_directory(std::move(directory))
{
    // The clock starts here, so with m_nextSaveAtMs at 0 the first saveIfChanged may write at
    // once.
    m_clock.start();
}

QString HandedOverState::filePath() const
{
    return QDir(m_directory).filePath(QString::fromLatin1(FileName));
}

void HandedOverState::restore()
{
    const QString path = filePath();
    // A missing file, as on a first run, logs nothing.
    if (!QFile::exists(path))
        return;
    QFile file(path);
    if (!isOwnPrivateFile(path) || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNetworkExtension, "Can't take over the counts of the last run from %s", qUtf8Printable(path));
        return;
    }
    // Text that is not a JSON object gives an empty object, and addUntaken then decides whether
    // that is accepted.
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (!m_counter.addUntaken(state.value(QStringLiteral("untaken")).toArray())) {
        qCWarning(lcNetworkExtension, "Can't take over the counts of the last run from %s", qUtf8Printable(path));
        return;
    }
    // The marks go over only after the counts were accepted.
    m_kernelSource.inheritMarks(marksFromJson(state.value(QStringLiteral("sockets")).toArray()));
    // What the file holds is what the counter holds now.
    m_savedChanges = m_counter.changes();
    m_saved = true;
}

void HandedOverState::save()
{
    const qint64 startedMs = m_clock.elapsed();
    // The change count is read with the snapshot, so m_savedChanges matches what the file holds.
    const quint64 changes = m_counter.changes();
    const QJsonObject state{{QStringLiteral("untaken"), m_counter.untaken()},
                            {QStringLiteral("sockets"), marksToJson(m_kernelSource.socketMarks())}};
    // A folder that refuses the file is tried again a minute later, not at
    // every scan.
    m_nextSaveAtMs = startedMs + RetryAfterFailureMs;
    if (!QDir().mkpath(m_directory)) {
        qCWarning(lcNetworkExtension, "Can't keep the untaken counts in %s", qUtf8Printable(m_directory));
        return;
    }
    QSaveFile file(filePath());
    // The file is written to a temporary file and renamed on commit. With the fallback off, a
    // folder that refuses the temporary file fails the save rather than overwriting in place.
    file.setDirectWriteFallback(false);
    // Owner-only permissions come before any content, which also lets restore's isOwnPrivateFile
    // accept the file.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(QJsonDocument(state).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        qCWarning(lcNetworkExtension, "Can't keep the untaken counts in %s: %s", qUtf8Printable(filePath()),
                  qUtf8Printable(file.errorString()));
        return;
    }
    m_savedChanges = changes;
    m_saved = true;
    const qint64 tookMs = m_clock.elapsed() - startedMs;
    // A write that took 200 ms and ended at 10,200 ms allows the next one at 12,000 ms.
    m_nextSaveAtMs = m_clock.elapsed() + 9 * tookMs;
}

void HandedOverState::saveIfTaken()
{
    // This ignores m_nextSaveAtMs. Before any save or restore it always writes.
    if (!m_saved || m_counter.changes() != m_savedChanges)
        save();
}

void HandedOverState::saveIfChanged()
{
    if ((!m_saved || m_counter.changes() != m_savedChanges) && m_clock.elapsed() >= m_nextSaveAtMs)
        save();
}
