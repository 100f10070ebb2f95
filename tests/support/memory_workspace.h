// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>

#include "platform/workspace.h"

// A workspace held in memory: a test installs apps by identifier with the
// name and icon the desktop would show, and sees which URLs were opened.
class MemoryWorkspace final : public Workspace
{
public:
    // The icon of any file installed without one, and of every Unix executable.
    static inline const IconSource ExecutableIcon{QStringLiteral("application-x-executable")};

    // Two steps of lookup: the identifier gives the location, and the location gives the name and
    // icon, so two identifiers installed at one location share the later name and icon.
    void install(const QString &bundleID, const QString &location, const QString &displayName,
                 const IconSource &icon = {})
    {
        m_locations.insert(bundleID, location);
        m_names.insert(location, displayName);
        m_icons.insert(location, icon);
    }
    // The app whose program is the executable at path.
    void installProgram(const QString &path, const QString &bundleID) { m_programs.insert(path, bundleID); }
    void setOpenSucceeds(bool succeeds) { m_openSucceeds = succeeds; }
    const QList<QUrl> &opened() const { return m_opened; }

    std::optional<QString> urlForApplication(const QString &bundleID) const override
    {
        const auto it = m_locations.constFind(bundleID);
        return it == m_locations.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    std::optional<QString> applicationForExecutable(const QString &path) const override
    {
        const auto it = m_programs.constFind(path);
        return it == m_programs.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QString displayNameAtPath(const QString &path) const override
    {
        // A path never installed shows its last segment: "/usr/bin/tool" shows "tool", and a path
        // ending in a slash shows an empty name.
        return m_names.value(path, path.section(u'/', -1));
    }
    // An app installed without an icon has an entry holding a default IconSource, so it gets that
    // and not ExecutableIcon.
    IconSource iconForFile(const QString &path) const override { return m_icons.value(path, ExecutableIcon); }
    IconSource unixExecutableIcon() const override { return ExecutableIcon; }
    // Each URL is recorded, even when opening is set to fail.
    bool openUrl(const QUrl &url) override
    {
        m_opened << url;
        return m_openSucceeds;
    }

private:
    QHash<QString, QString> m_locations;
    QHash<QString, QString> m_names;
    QHash<QString, IconSource> m_icons;
    QHash<QString, QString> m_programs;
    QList<QUrl> m_opened;
    bool m_openSucceeds = true;
};
