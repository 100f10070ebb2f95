// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QString>

// The [Desktop Entry] group of a freedesktop .desktop file.
class DesktopEntry
{
public:
    // Files bigger than this are not desktop entries.
    static constexpr qint64 MaxBytes = 1024 * 1024;

    // No value when the file can't be read, is not a regular file or is too big.
    static std::optional<DesktopEntry> read(const QString &path);
    static DesktopEntry parse(const QByteArray &bytes);

    // The value of key with its escapes (\s \n \t \r \\) resolved; empty when missing.
    QString value(const QString &key) const;
    // The value of key for the messages locale ("fi_FI.UTF-8@euro"),
    // in freedesktop's matching order: lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang, then the unlocalised key.
    QString localeValue(const QString &key, const QString &messagesLocale) const;

    // An application that is not deleted and has the keys it must have.
    bool isApplication() const;

private:
    QHash<QString, QString> m_values;
};
