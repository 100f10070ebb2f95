// SPDX-License-Identifier: MIT
#include "platform/desktop/desktop_entry_workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/desktop/desktop_entry.h"

namespace {

const QString DesktopSuffix = QStringLiteral(".desktop");
// The settings pages of the system this app was first written for; opening
// one here means the desktop's own notification settings.
const QString SystemSettingsScheme = QStringLiteral("x-apple.systempreferences");

// Reads a colon-separated folder list from the environment and keeps only the absolute entries,
// cleaned; for example "/a//b:rel:/c/" gives "/a/b" and "/c". When the variable is unset, empty or
// holds only relative entries, the fallback is returned as it is.
QStringList absoluteDirs(const QByteArray &variable, const QStringList &fallback)
{
    const QString value = qEnvironmentVariable(variable.constData());
    QStringList dirs;
    // Relative entries are invalid in these variables and are ignored.
    for (const QString &dir : value.split(u':', Qt::SkipEmptyParts)) {
        if (dir.startsWith(u'/'))
            dirs << QDir::cleanPath(dir);
    }
    return dirs.isEmpty() ? fallback : dirs;
}

// Only paths ending in ".desktop" are read at all. A file that can't be read, or whose entry is
// not an application, gives no value, so callers treat deleted or incomplete entries like missing
// ones.
std::optional<DesktopEntry> applicationAt(const QString &path)
{
    if (!path.endsWith(DesktopSuffix))
        return std::nullopt;
    std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    if (!entry || !entry->isApplication())
        return std::nullopt;
    return entry;
}

} // namespace

const QString DesktopEntryWorkspace::ExecutableIconName = QStringLiteral("application-x-executable");

QStringList DesktopEntryWorkspace::defaultDataDirs()
{
    const QString home = QDir::homePath();
    QStringList dirs = absoluteDirs("XDG_DATA_HOME", {home + QStringLiteral("/.local/share")});
    // Only the first absolute entry of the data home is kept. It stays at the front, so the user's
    // entries are found before the system's in urlForApplication.
    dirs = dirs.mid(0, 1);
    dirs << absoluteDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // The user's Flatpak exports sit under the first folder (the data home), and the system-wide
    // exports come after them. Each is added only when absent, so a list that already names one
    // keeps its own order.
    for (const QString &flatpak :
         {dirs.first() + QStringLiteral("/flatpak/exports/share"), QStringLiteral("/var/lib/flatpak/exports/share")}) {
        if (!dirs.contains(flatpak))
            dirs << flatpak;
    }
    return dirs;
}

QString DesktopEntryWorkspace::defaultMessagesLocale()
{
    // The first non-empty variable wins, so LC_ALL overrides LC_MESSAGES, which overrides LANG.
    // With none of them set, the locale is empty.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// m_programs is built from m_dataDirs after that member has been moved in. This works only because
// m_dataDirs is declared before m_programs; reordering the fields would hand it a moved-from list.
DesktopEntryWorkspace::DesktopEntryWorkspace(QStringList dataDirs, QString messagesLocale, QString opener)
    : m_dataDirs(std::move(dataDirs))
    , m_messagesLocale(std::move(messagesLocale))
    , m_opener(std::move(opener))
    , m_programs(QStringLiteral("/proc"), m_dataDirs)
{
}

std::optional<QString> DesktopEntryWorkspace::applicationForExecutable(const QString &path) const
{
    return m_programs.applicationForExecutable(path);
}

std::optional<QString> DesktopEntryWorkspace::urlForApplication(const QString &bundleID) const
{
    // The identifier names a file in one folder and nothing else.
    if (bundleID.isEmpty() || bundleID.contains(u'/') || bundleID.contains(QChar(0)) || bundleID == u"."
        || bundleID == u"..")
        return std::nullopt;
    // Folders are tried in m_dataDirs order, so with the defaults the data home is checked before
    // the system folders.
    for (const QString &dir : m_dataDirs) {
        const QString path = dir + QStringLiteral("/applications/") + bundleID + DesktopSuffix;
        if (!QFileInfo::exists(path))
            continue;
        // The first folder that has the file decides, also when that entry
        // is deleted (Hidden) or broken: it hides those further down.
        if (!applicationAt(path))
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

QString DesktopEntryWorkspace::displayNameAtPath(const QString &path) const
{
    // A path that is not an application entry shows its file name instead, or the whole path when
    // it has no file name (for example one ending in "/").
    if (const auto entry = applicationAt(path))
        return entry->localeValue(QStringLiteral("Name"), m_messagesLocale);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

IconSource DesktopEntryWorkspace::iconForFile(const QString &path) const
{
    if (const auto entry = applicationAt(path)) {
        const QString icon = entry->localeValue(QStringLiteral("Icon"), m_messagesLocale);
        // A theme name has no slash; anything with one must be a full path.
        if (!icon.isEmpty() && (icon.startsWith(u'/') || !icon.contains(u'/')))
            return {icon};
    }
    return unixExecutableIcon();
}

IconSource DesktopEntryWorkspace::unixExecutableIcon() const
{
    return {ExecutableIconName};
}

bool DesktopEntryWorkspace::openUrl(const QUrl &url)
{
    // A URL without a scheme can't be handed to any opener, so it fails at once.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // For the settings scheme, the URL's path and query are not used. The first of the two
    // settings programs found on PATH is started on its notifications page, and the call fails
    // when neither is installed.
    if (url.scheme() == SystemSettingsScheme) {
        const QList<QPair<QString, QString>> settingsPrograms = {
            {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")},
        };
        for (const auto &[program, page] : settingsPrograms) {
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty())
                return QProcess::startDetached(found, {page});
        }
        return false;
    }
    // Any other URL goes to the opener fully encoded. The result says only whether the process
    // started, not whether the URL was opened.
    return QProcess::startDetached(m_opener, {url.toString(QUrl::FullyEncoded)});
}
