// SPDX-License-Identifier: MIT
#include "shell/updates/update_model.h"

#include <algorithm>

#include <QDir>
#include <QStandardPaths>

#include "core/text/text.h"
#include "shell/base/window_actions.h"
#include "shell/updates/updates.h"

// The calendar is held by value, while the updater and window actions are held by reference; the
// network manager goes only to the archive download.
UpdateModel::UpdateModel(Updates &updates, WindowActions &windows, QNetworkAccessManager &network,
                         const Calendar &calendar, const QString &downloadFolder, QObject *parent)
    : QObject(parent)
    , m_updates(updates)
    , m_windows(windows)
    , m_calendar(calendar)
    , m_downloadFolder(downloadFolder)
    , m_download(network)
{
    // A change of the found version goes through foundChanged, which may reset the stage before
    // emitting changed; a check starting or ending only refreshes the properties.
    connect(&m_updates, &Updates::foundChanged, this, &UpdateModel::foundChanged);
    connect(&m_updates, &Updates::checkingChanged, this, &UpdateModel::changed);
    // Download progress and outcome come back through these two slots, which update the stage and
    // byte counts before emitting changed.
    connect(&m_download, &ArchiveDownload::progressed, this, &UpdateModel::progressed);
    connect(&m_download, &ArchiveDownload::finished, this, &UpdateModel::finished);
}

QString UpdateModel::defaultDownloadFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // writableLocation returns an empty string when the platform has no download location, so the
    // home folder is used instead.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString UpdateModel::heading() const
{
    // The order of these tests decides the heading: a running check wins over an earlier failure,
    // and both show only while nothing is found; once a version is found, the heading names it
    // even during a re-check.
    if (!hasUpdate() && m_updates.checking())
        return QStringLiteral("Checking for updates…");
    if (!hasUpdate() && !m_updates.failure().isEmpty())
        return QStringLiteral("Update check failed");
    if (!hasUpdate())
        return QStringLiteral("You're up to date");
    return QStringLiteral("Kivimo ") + m_updates.found()->version + QStringLiteral(" is here");
}

QString UpdateModel::versionText() const
{
    // A running or failed check never claims the app is newest; only a finished check that found
    // nothing says so.
    if (!hasUpdate() && (m_updates.checking() || !m_updates.failure().isEmpty()))
        return QStringLiteral("You have version %1.").arg(m_updates.currentVersion());
    if (!hasUpdate())
        return QStringLiteral("Kivimo %1 is the newest version.").arg(m_updates.currentVersion());
    return QStringLiteral("You have version %1.").arg(m_updates.currentVersion());
}

bool UpdateModel::hasUpdate() const
{
    return m_updates.found().has_value();
}

QString UpdateModel::notes() const
{
    return hasUpdate() ? m_updates.found()->notes : QString();
}

bool UpdateModel::showsDownload() const
{
    return hasUpdate() && m_stage != Stage::saved;
}

bool UpdateModel::canDownload() const
{
    // Failed, badSignature and cancelled stages allow another attempt, which is why downloadTitle
    // turns to Try Again for exactly those.
    return hasUpdate() && m_stage != Stage::downloading && m_stage != Stage::saved;
}

QString UpdateModel::downloadTitle() const
{
    return m_stage == Stage::failed || m_stage == Stage::badSignature || m_stage == Stage::cancelled
        ? QStringLiteral("Try Again")
        : QStringLiteral("Download");
}

bool UpdateModel::showsProgress() const
{
    // The bar stays after saving, full, because finished set the received count to the total.
    return m_stage == Stage::downloading || m_stage == Stage::saved;
}

double UpdateModel::progress() const
{
    // A total of 0 (nothing reported yet) shows an empty bar; the clamp keeps 1500 received of
    // 1000 at 1.
    if (m_total <= 0)
        return 0;
    return std::clamp(double(m_received) / double(m_total), 0.0, 1.0);
}

QString UpdateModel::progressText() const
{
    // Only a running or saved download has text: a running one shows received against total, a
    // saved one only the total size.
    switch (m_stage) {
    case Stage::downloading:
        return QStringLiteral("%1 of %2")
            .arg(isolated(bytesText(m_received, m_calendar)), isolated(bytesText(m_total, m_calendar)));
    case Stage::saved:
        return bytesText(m_total, m_calendar);
    case Stage::ready:
    case Stage::badSignature:
    case Stage::failed:
    case Stage::cancelled:
        break;
    }
    return {};
}

QString UpdateModel::status() const
{
    // The user's check failing is the news, until a download says more.
    if (!m_updates.failure().isEmpty() && m_stage == Stage::ready)
        return m_updates.failure();
    // With nothing found yet, the heading says it already.
    if (m_updates.checking() && m_stage == Stage::ready && hasUpdate())
        return QStringLiteral("Checking for updates…");
    // In the ready stage, the folder is named only when there is something to download.
    switch (m_stage) {
    case Stage::ready:
        return hasUpdate() ? QStringLiteral("The download goes to %1.").arg(QDir::toNativeSeparators(m_downloadFolder))
                           : QString();
    case Stage::downloading:
        return QStringLiteral("Downloading…");
    case Stage::saved:
        return QStringLiteral(
                   "Saved to %1. To install it, quit Kivimo, unpack the archive and follow the steps "
                   "in its README.")
            .arg(QDir::toNativeSeparators(m_savedPath));
    case Stage::badSignature:
        return QStringLiteral("The download did not carry Kivimo's signature, so it was deleted.");
    case Stage::failed:
        return QStringLiteral("The download failed. Check your connection and try again.");
    case Stage::cancelled:
        return QStringLiteral("The download was cancelled, and nothing of it was kept.");
    }
    return {};
}

bool UpdateModel::statusIsProblem() const
{
    // A failed user check is a problem only while no download has moved the stage off ready; a
    // cancelled download is not a problem.
    return m_stage == Stage::badSignature || m_stage == Stage::failed
        || (m_stage == Stage::ready && !m_updates.failure().isEmpty());
}

void UpdateModel::download()
{
    if (!canDownload())
        return;
    // The stage must be downloading before start, since progressed drops reports in any other
    // stage; setting it after start could also overwrite an outcome that finished had already
    // recorded.
    m_stage = Stage::downloading;
    m_received = 0;
    // The feed's declared size serves as the total until the first progress report replaces it.
    m_total = m_updates.found()->archiveSize;
    m_savedPath.clear();
    emit changed();
    m_download.start(*m_updates.found(), m_updates.publicKey(), m_downloadFolder);
}

void UpdateModel::cancelDownload()
{
    // The stage is not changed here; it moves only when finished reports an outcome.
    if (canCancel())
        m_download.cancel();
}

void UpdateModel::close()
{
    // This is the same window name that Updates opens.
    m_windows.closeWindow(QStringLiteral("update"));
}

void UpdateModel::foundChanged()
{
    // A running download finishes for the version it began with.
    if (m_stage != Stage::downloading) {
        // Any other stage, saved included, returns to ready with cleared counts, so a new or
        // vanished version starts fresh.
        m_stage = Stage::ready;
        m_received = 0;
        m_total = 0;
        m_savedPath.clear();
    }
    emit changed();
}

void UpdateModel::progressed(qint64 received, qint64 total)
{
    // Reports that arrive outside a running download, such as after a reset, are ignored.
    if (m_stage != Stage::downloading)
        return;
    m_received = received;
    m_total = total;
    emit changed();
}

void UpdateModel::finished(ArchiveDownload::Outcome outcome, const QString &path)
{
    // Only a saved archive records its path and fills the bar; the other outcomes keep their last
    // counts, which are hidden because showsProgress is false for them.
    switch (outcome) {
    case ArchiveDownload::Outcome::saved:
        m_stage = Stage::saved;
        m_received = m_total;
        m_savedPath = path;
        break;
    case ArchiveDownload::Outcome::badSignature:
        m_stage = Stage::badSignature;
        break;
    case ArchiveDownload::Outcome::failed:
        m_stage = Stage::failed;
        break;
    case ArchiveDownload::Outcome::cancelled:
        m_stage = Stage::cancelled;
        break;
    }
    emit changed();
}
