// SPDX-License-Identifier: MIT
#include "platform/desktop/xdg_autostart_login_item.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/desktop/desktop_entry.h"
#include "platform/log.h"

namespace {

// Characters that make the Exec line's argument need double quotes.
const QString ReservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// A desktop entry's string value: backslashes doubled.
QString escapedValue(const QString &text)
{
    // Only backslashes are doubled: entryText refuses programs with control characters, so no
    // newline or tab escape is ever needed.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return escaped;
}

// One Exec argument: quoted when it holds a reserved character, with the
// characters that stay special inside quotes escaped; '%' doubled, since a
// single one starts a field code.
QString execArgument(const QString &argument)
{
    // '%' is doubled before the quoting test, so it never forces quotes by itself: for example
    // 50%/app becomes 50%%/app, unquoted.
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    const bool needsQuotes =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return ReservedInExec.contains(c); });
    if (!needsQuotes)
        return text;
    // Example: /a$b holds '$', so it becomes "/a\$b" in quotes; escapedValue then doubles that
    // backslash in the file.
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// C0 controls and DEL; a newline in the path would end the Exec line and start another key.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program)
    : m_program(std::move(program))
{
}

QString XdgAutostartLoginItem::entryPath()
{
    // The autostart folder may not exist yet; registerItem makes it before writing.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + QLatin1String(EntryName));
}

QByteArray XdgAutostartLoginItem::entryText(const QString &program)
{
    // An empty result is how registerItem learns that the program cannot be written as an entry.
    if (program.isEmpty() || hasControlCharacter(program))
        return {};
    // TryExec takes the bare path, unquoted: it names a file, not a command line, so only the
    // value escaping applies.
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Kivimo\n"
                             "Comment=Keeps a private log of which programs use the microphone, the camera "
                             "and the network\n")
        + QStringLiteral("Exec=") + escapedValue(execArgument(program)) + u'\n' + QStringLiteral("TryExec=")
        + escapedValue(program) + u'\n'
        + QStringLiteral("Icon=io.kivimo.Kivimo\n"
                         "Terminal=false\n"
                         "NoDisplay=true\n"
                         "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath());
    // Only the exact text "true" hides the entry; any other value, or none, reads as enabled.
    if (!entry || entry->value(QStringLiteral("Hidden")) == u"true")
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

bool XdgAutostartLoginItem::registerItem()
{
    const QString path = entryPath();
    const QByteArray text = entryText(m_program);
    if (text.isEmpty()) {
        qCCritical(lcApp, "Login item: no program to start at %s", qUtf8Printable(m_program));
        return false;
    }
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCCritical(lcApp, "Login item: can't make the folder of %s", qUtf8Printable(path));
        return false;
    }
    // Written whole or not at all: a half-written entry could start nothing
    // or something else at the next login.
    QSaveFile file(path);
    // A short write counts as a failure; without commit() QSaveFile discards its temporary file,
    // and any earlier entry stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCCritical(lcApp, "Login item: can't write %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

bool XdgAutostartLoginItem::unregisterItem()
{
    const QString path = entryPath();
    QFile file(path);
    // exists() follows symlinks, so a dangling link reads as absent yet still sits in the folder;
    // it is removed too. An entry that is truly missing counts as already unregistered.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (!file.remove()) {
        qCCritical(lcApp, "Login item: can't remove %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}
