// SPDX-License-Identifier: MIT
#include "platform/desktop/desktop_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

// The size is checked before opening and again by reading one byte past MaxBytes, so a file that
// grows in between is still refused.
std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    // Only a regular file: a pipe or a device would never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return std::nullopt;
    return parse(bytes);
}

DesktopEntry DesktopEntry::parse(const QByteArray &bytes)
{
    DesktopEntry entry;
    // Desktop files are UTF-8; anything else turns into replacement
    // characters rather than failing the whole entry.
    const QString text = QString::fromUtf8(bytes);
    bool inEntry = false;
    // Lines ending in "\r\n" lose the "\r" to trimmed().
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first [Desktop Entry] group is read: keys in groups before it are ignored, and
        // the next group header ends the scan.
        if (line.startsWith(u'[')) {
            // A later group with the same name does not reopen it.
            if (inEntry)
                break;
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without '=' and lines starting with it, which would give an empty key.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // The first occurrence of a key counts.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, unescape(line.sliced(eq + 1).trimmed()));
    }
    return entry;
}

QString DesktopEntry::value(const QString &key) const
{
    return m_values.value(key);
}

// Splits a messages locale of the form lang_COUNTRY.ENCODING@MODIFIER, drops the encoding, and
// tries the localized keys from most to least specific. "de_DE.UTF-8@euro" with key Name tries
// Name[de_DE@euro], Name[de_DE], Name[de@euro], Name[de] and then plain Name.
QString DesktopEntry::localeValue(const QString &key, const QString &messagesLocale) const
{
    QString locale = messagesLocale;
    QString modifier;
    const qsizetype at = locale.indexOf(u'@');
    if (at >= 0) {
        modifier = locale.sliced(at + 1);
        locale.truncate(at);
    }
    const qsizetype dot = locale.indexOf(u'.');
    if (dot >= 0)
        locale.truncate(dot);
    QString lang = locale;
    QString country;
    const qsizetype underscore = locale.indexOf(u'_');
    if (underscore >= 0) {
        lang = locale.left(underscore);
        country = locale.sliced(underscore + 1);
    }

    QStringList candidates;
    // An empty language, C or POSIX builds no candidates, so only the unlocalized key is read.
    if (!lang.isEmpty() && lang != u"C" && lang != u"POSIX") {
        if (!country.isEmpty() && !modifier.isEmpty())
            candidates << lang + u'_' + country + u'@' + modifier;
        if (!country.isEmpty())
            candidates << lang + u'_' + country;
        if (!modifier.isEmpty())
            candidates << lang + u'@' + modifier;
        candidates << lang;
    }
    for (const QString &candidate : candidates) {
        const QString localized = key + u'[' + candidate + u']';
        // An empty localized value falls through to the next candidate rather than hiding the
        // plain one.
        if (m_values.contains(localized) && !m_values.value(localized).isEmpty())
            return m_values.value(localized);
    }
    return value(key);
}

bool DesktopEntry::isApplication() const
{
    // An entry counts as an application only with Type=Application and a non-empty Name. Hidden is
    // matched against the exact text "true", so any other spelling counts as not hidden.
    return value(QStringLiteral("Type")) == u"Application" && !value(QStringLiteral("Name")).isEmpty()
        && value(QStringLiteral("Hidden")) != u"true";
}
