// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

#include "platform/icon_source.h"

class Bundle;
class Workspace;

// The app that an executable path belongs to.
struct PathApp
{
    QString bundleID;
    QString name;

    bool operator==(const PathApp &) const = default;
};

// Names and icons for the identifiers the monitor keeps (a bundle identifier,
// an absolute executable path, or "?"), and the app behind an executable path
// that the network filter reports. Reads bundles and asks the workspace on
// every call; nothing is kept.
class AppIdentity final
{
public:
    static const QString UnknownAppName;

    AppIdentity(const Bundle &bundle, const Workspace &workspace);

    QString displayName(const QString &bundleID) const;
    QString nameFromPath(const QString &path) const;
    // The innermost bundle directory (.app, .xpc, .appex, .systemextension,
    // .bundle) that contains path, if any.
    static std::optional<QString> bundlePath(const QString &path);
    // None for a network system extension, whose traffic is not an app's.
    std::optional<PathApp> appForPath(const QString &path) const;
    // None when there is no icon to show (also for "?").
    std::optional<IconSource> appIcon(const QString &bundleID) const;

private:
    QString fileManagerName(const QString &path) const;

    const Bundle &m_bundle;
    const Workspace &m_workspace;
};
