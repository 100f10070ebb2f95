// SPDX-License-Identifier: MIT
#include "kit/register_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

void registerFonts()
{
    registerFonts(kivimoShareDir(QStringLiteral("fonts")));
}

int registerFonts(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    int registered = 0;
    for (const QString &name : names) {
        if (QFontDatabase::addApplicationFont(QDir(folder).filePath(name)) >= 0)
            ++registered;
    }
    return registered;
}

QString kivimoShareDir(const QString &name)
{
    // bin/ and tests/ both sit next to share/ in the build tree, as bin/ does
    // in the install tree.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kivimo/") + name);
}
