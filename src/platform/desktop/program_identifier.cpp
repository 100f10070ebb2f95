// SPDX-License-Identifier: MIT
#include "platform/desktop/program_identifier.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/desktop/desktop_entry.h"
#include "platform/posix/process_files.h"

namespace {

// Caps the read of .flatpak-info at 64 KiB, so a large file never grows the read.
constexpr qint64 MaxFlatpakInfoBytes = 64 * 1024;

// Splits an Exec value into arguments: double quotes group, a backslash
// escapes the next character.
QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'\\' && i + 1 < exec.size()) {
            current += exec.at(++i);
            any = true;
        } else if (c == u'"') {
            // Quotes are dropped but mark the argument as present, so `""` yields one empty
            // argument while a run of spaces yields none.
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return arguments;
}

// Programs that run other programs: an entry that starts one of them says
// nothing about who else runs it, and crediting every shell or Python script
// to that entry would name the wrong app.
bool isLauncher(const QString &program)
{
    static const QStringList launchers{QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("dash"),
                                       QStringLiteral("zsh"),  QStringLiteral("env"),  QStringLiteral("flatpak"),
                                       QStringLiteral("perl"), QStringLiteral("java"), QStringLiteral("gjs"),
                                       QStringLiteral("node"), QStringLiteral("wine"), QStringLiteral("xdg-open")};
    const QString name = QFileInfo(program).fileName();
    // Any name beginning with "python", such as python3, counts as a launcher, whatever its
    // version suffix.
    return launchers.contains(name) || name.startsWith(QStringLiteral("python"));
}

// The absolute paths a program name of a desktop entry may run as.
QStringList executablePaths(const QString &program)
{
    if (program.isEmpty() || isLauncher(program))
        return {};
    // A name without a leading slash is searched on PATH; an empty search result means the entry
    // is ignored.
    const QString found = program.startsWith(u'/') ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return {};
    // Both the cleaned path and the path with links resolved are indexed, so a process matches
    // whichever of the two it reports.
    QStringList paths{QDir::cleanPath(found)};
    const QString canonical = QFileInfo(found).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != paths.first())
        paths << canonical;
    return paths;
}

} // namespace

ProgramIdentifier::ProgramIdentifier(QString procRoot, QStringList dataDirs)
    : m_procRoot(std::move(procRoot))
    , m_dataDirs(std::move(dataDirs))
{
}

// Reverse-DNS: two or more non-empty names of letters, digits, '_' and '-',
// joined by dots.
bool ProgramIdentifier::isAppId(const QString &id)
{
    // "org.example.App" splits into three valid names and passes; "App" (one name) and "org..App"
    // (an empty name) fail; letters outside ASCII also pass.
    const QStringList names = id.split(u'.');
    return names.size() > 1 && std::all_of(names.cbegin(), names.cend(), [](const QString &name) {
               return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
                   return c.isLetterOrNumber() || c == u'_' || c == u'-';
               });
           });
}

QString ProgramIdentifier::flatpakAppId(const QByteArray &flatpakInfo)
{
    bool inApplication = false;
    // Only name keys inside the [Application] group count; each new group header switches
    // inApplication on or off.
    for (const QByteArray &raw : flatpakInfo.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        // "names=x" starts with "name" but leaves "s=x" after the first four bytes, which the '='
        // test below skips.
        if (!inApplication || !line.startsWith("name"))
            continue;
        const QByteArray value = line.mid(4).trimmed();
        if (!value.startsWith('='))
            continue;
        const QString id = QString::fromUtf8(value.mid(1).trimmed());
        // The first matching key decides: if its value is not an app id, the result is empty and
        // later lines are not tried.
        return isAppId(id) ? id : QString();
    }
    return {};
}

QString ProgramIdentifier::execProgram(const QString &exec)
{
    QStringList arguments = execArguments(exec);
    // "env FOO=1 BAR=2 /usr/bin/app --x" gives "/usr/bin/app"; skipping stops at the first
    // argument without '=' or beginning with '-'.
    if (!arguments.isEmpty() && (arguments.first() == u"env" || arguments.first() == u"/usr/bin/env")) {
        arguments.removeFirst();
        while (!arguments.isEmpty() && arguments.first().contains(u'=') && !arguments.first().startsWith(u'-'))
            arguments.removeFirst();
    }
    return arguments.isEmpty() ? QString() : arguments.first();
}

QString ProgramIdentifier::flatpakAppIdOfPath(const QString &path)
{
    static const QString Marker = QStringLiteral("/flatpak/app/");
    const qsizetype at = path.indexOf(Marker);
    if (at < 0)
        return {};
    // <id>/<arch>/<branch>/<commit>/files/...
    const QStringList parts = path.sliced(at + Marker.size()).split(u'/');
    // For ".../flatpak/app/org.example.App/x86_64/stable/abc/files/bin/app" the parts are id,
    // arch, branch, commit, "files", then at least one more, hence six or more.
    if (parts.size() < 6 || parts[4] != u"files" || parts[1].isEmpty() || parts[2].isEmpty() || parts[3].isEmpty())
        return {};
    return isAppId(parts[0]) ? parts[0] : QString();
}

std::optional<QString> ProgramIdentifier::applicationForExecutable(const QString &path)
{
    const QString flatpak = flatpakAppIdOfPath(path);
    if (!flatpak.isEmpty())
        return flatpak;
    // The index is built on the first lookup and rebuilt once it is older than IndexMaxAgeMs, so
    // some calls read every desktop entry.
    if (!m_indexAge.isValid() || m_indexAge.hasExpired(IndexMaxAgeMs))
        buildIndex();
    // Index keys are cleaned paths, so the lookup cleans path the same way.
    const auto it = m_idByExecutable.constFind(QDir::cleanPath(path));
    if (it == m_idByExecutable.cend())
        return std::nullopt;
    return *it;
}

QString ProgramIdentifier::identify(pid_t pid)
{
    // The file is read through the process's root as the proc tree shows it, so the copy found is
    // the one the process itself sees.
    QFile info(QStringLiteral("%1/%2/root/.flatpak-info").arg(m_procRoot).arg(pid));
    if (info.open(QIODevice::ReadOnly)) {
        const QString id = flatpakAppId(info.read(MaxFlatpakInfoBytes));
        if (!id.isEmpty())
            return id;
    }
    const QString executable = executablePath(m_procRoot, pid);
    if (executable.isEmpty())
        return {};
    // A program no app claims is named by its executable path.
    return applicationForExecutable(executable).value_or(executable);
}

void ProgramIdentifier::buildIndex()
{
    m_idByExecutable.clear();
    // The age starts when the build begins, so entries that fail to read are not retried before
    // the index expires.
    m_indexAge.start();
    // The first data folder wins, as in the lookup of an app by its id; within
    // one folder the entries go in name order so the choice is stable.
    for (const QString &dataDir : m_dataDirs) {
        const QDir applications(dataDir + QStringLiteral("/applications"));
        const QStringList files = applications.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const std::optional<DesktopEntry> entry = DesktopEntry::read(applications.filePath(file));
            if (!entry || !entry->isApplication())
                continue;
            // The id is the file name without ".desktop", e.g. "org.example.App.desktop" gives
            // "org.example.App".
            const QString id = file.chopped(QStringLiteral(".desktop").size());
            QStringList paths = executablePaths(entry->value(QStringLiteral("TryExec")));
            paths << executablePaths(execProgram(entry->value(QStringLiteral("Exec"))));
            for (const QString &path : paths) {
                // The first path to claim an entry wins: earlier data folders, then earlier file
                // names, and TryExec before Exec.
                if (!m_idByExecutable.contains(path))
                    m_idByExecutable.insert(path, id);
            }
        }
    }
}
