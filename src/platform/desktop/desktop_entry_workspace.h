// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include "platform/desktop/program_identifier.h"
#include "platform/workspace.h"

// Installed apps as freedesktop desktop entries: the app with identifier id
// is <dir>/applications/<id>.desktop in the first data folder that has one.
class DesktopEntryWorkspace final : public Workspace
{
public:
    // The theme's icon for a program that is only an executable file.
    static const QString ExecutableIconName;

    // $XDG_DATA_HOME, then $XDG_DATA_DIRS, then the Flatpak export folders
    // that are not among them yet.
    static QStringList defaultDataDirs();
    // The locale of messages from the environment (LC_ALL, LC_MESSAGES, LANG).
    static QString defaultMessagesLocale();

    explicit DesktopEntryWorkspace(QStringList dataDirs = defaultDataDirs(),
                                   QString messagesLocale = defaultMessagesLocale(),
                                   QString opener = QStringLiteral("xdg-open"));

    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    std::optional<QString> applicationForExecutable(const QString &path) const override;
    QString displayNameAtPath(const QString &path) const override;
    IconSource iconForFile(const QString &path) const override;
    IconSource unixExecutableIcon() const override;
    bool openUrl(const QUrl &url) override;

private:
    QStringList m_dataDirs;
    QString m_messagesLocale;
    QString m_opener;
    // Keeps its index of desktop entries between questions.
    mutable ProgramIdentifier m_programs;
};
