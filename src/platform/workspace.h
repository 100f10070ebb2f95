// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "platform/icon_source.h"

// The desktop's knowledge of installed apps and files.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Where the app with that identifier is installed, when it is.
    virtual std::optional<QString> urlForApplication(const QString &bundleID) const = 0;
    // The identifier of the installed app whose program is the executable at
    // path, when the desktop can tell.
    virtual std::optional<QString> applicationForExecutable(const QString &path) const = 0;
    // How the desktop names the file or app at path.
    virtual QString displayNameAtPath(const QString &path) const = 0;
    // The icon of the file or app at path.
    virtual IconSource iconForFile(const QString &path) const = 0;
    // The generic icon of a program that is only an executable file.
    virtual IconSource unixExecutableIcon() const = 0;
    // Hands url to the desktop; false when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;
};
