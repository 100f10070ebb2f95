// SPDX-License-Identifier: MIT
#include "core/identity/app_identity.h"

#include <QStringList>

#include "core/records/records.h"
#include "core/text/text.h"
#include "platform/bundle.h"
#include "platform/workspace.h"

namespace {

// In the order they are tested.
const QStringList BundleExtensions = {
    QStringLiteral("app"),    QStringLiteral("xpc"), QStringLiteral("appex"), QStringLiteral("systemextension"),
    QStringLiteral("bundle"),
};
// droppingAppSuffix removes this suffix, and only at the end of a name.
const QString AppSuffix = QStringLiteral(".app");

// The path's components as a file URL splits them: "/" first for an
// absolute path, no empty ones.
QStringList pathComponents(const QString &path)
{
    // For example, "/Applications/Foo.app/Contents" gives ["/", "Applications", "Foo.app",
    // "Contents"], and "a//b/" gives ["a", "b"].
    QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (path.startsWith(u'/'))
        components.prepend(QStringLiteral("/"));
    return components;
}

QString pathWithComponents(const QStringList &components)
{
    if (components.isEmpty())
        return {};
    // This reverses pathComponents: ["/", "a", "b"] gives "/a/b", and ["/"] alone gives "/".
    if (components.first() == u"/")
        return u'/' + components.mid(1).join(u'/');
    return components.join(u'/');
}

// The text after the component's last ".", or nothing without one.
QString pathExtension(const QString &component)
{
    // "Foo.app" gives "app" and "Makefile" gives nothing. The comparison against BundleExtensions
    // is case-sensitive.
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? QString() : component.sliced(dot + 1);
}

QString lastPathComponent(const QString &path)
{
    const QStringList components = pathComponents(path);
    return components.isEmpty() ? QString() : components.last();
}

QString deletingPathExtension(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(u'.');
    // With dot <= 0, a name that starts with a dot stays whole, so ".hidden" is kept as it is and
    // "Foo.app" becomes "Foo".
    return dot <= 0 ? component : component.left(dot);
}

QString droppingAppSuffix(QString name)
{
    if (name.endsWith(AppSuffix))
        name.chop(AppSuffix.size());
    return name;
}

} // namespace

const QString AppIdentity::UnknownAppName = QStringLiteral("Unknown app");

AppIdentity::AppIdentity(const Bundle &bundle, const Workspace &workspace)
    : m_bundle(bundle)
    , m_workspace(workspace)
{
}

// The order matters: first the unattributed identifier, then paths starting with '/', then the
// workspace's copy of the app. An identifier the workspace does not know is shown as it is.
QString AppIdentity::displayName(const QString &bundleID) const
{
    if (bundleID == UnattributedID)
        return UnknownAppName;
    if (bundleID.startsWith(u'/'))
        return nameFromPath(bundleID);
    if (const auto url = m_workspace.urlForApplication(bundleID))
        return fileManagerName(*url);
    return bundleID;
}

QString AppIdentity::fileManagerName(const QString &path) const
{
    return droppingAppSuffix(m_workspace.displayNameAtPath(path));
}

std::optional<QString> AppIdentity::bundlePath(const QString &path)
{
    const QStringList components = pathComponents(path);
    // Scanning from the end finds the innermost bundle. For example,
    // "/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/b" gives
    // "/A.app/Contents/XPCServices/B.xpc".
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        if (BundleExtensions.contains(pathExtension(components[i])))
            return pathWithComponents(components.mid(0, i + 1));
    }
    return std::nullopt;
}

QString AppIdentity::nameFromPath(const QString &path) const
{
    const std::optional<QString> b = bundlePath(path);
    // Outside any bundle the file name is used, so "/usr/bin/arecord" is named from "arecord".
    if (!b)
        return friendlyName(lastPathComponent(path));
    if (const auto bundle = m_bundle.open(*b)) {
        const QVariant name = bundle->value(QStringLiteral("CFBundleDisplayName"));
        // An empty name would leave the app with no name at all on screen;
        // the bundle's file name is better.
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
            return friendlyName(name.toString());
    }
    // The fallback is the bundle's directory name without its extension, so "…/B.xpc" gives "B".
    return friendlyName(deletingPathExtension(lastPathComponent(*b)));
}

std::optional<PathApp> AppIdentity::appForPath(const QString &path) const
{
    // The trailing '/' lets the markers match a path that itself ends in ".app" or
    // ".systemextension".
    const QString p = path + u'/';

    static const QString SystemExtensionMarker = QStringLiteral(".systemextension/");
    const qsizetype ext = p.indexOf(SystemExtensionMarker);
    if (ext >= 0) {
        // This keeps everything up to and including the extension but drops the '/' that the
        // marker adds.
        const QString extensionPath = p.left(ext + SystemExtensionMarker.size() - 1);
        const auto bundle = m_bundle.open(extensionPath);
        if (bundle && bundle->info.contains(QStringLiteral("NetworkExtension")))
            return std::nullopt;
    }

    static const QString AppMarker = QStringLiteral(".app/");
    static const QString FrameworkMarker = QStringLiteral(".framework/");
    const qsizetype app = p.indexOf(AppMarker);
    // indexOf takes the first ".app/", which is the outermost app, unlike bundlePath. A ".app/"
    // that comes after ".framework/" is skipped, so the fallbacks below decide instead.
    if (app >= 0 && !p.left(app).contains(FrameworkMarker)) {
        const QString appPath = p.left(app + AppMarker.size() - 1);
        // An app bundle with no identifier falls through to the innermost-bundle lookup below.
        if (const auto bundle = m_bundle.open(appPath)) {
            if (const auto identifier = bundle->identifier())
                return PathApp{*identifier, fileManagerName(appPath)};
        }
    }

    if (const std::optional<QString> bundle = bundlePath(path))
        return PathApp{*bundle, nameFromPath(*bundle)};
    // The app the desktop launches with this program, as the sensor log names
    // it, so that its network use and its sensor use are one app.
    if (const std::optional<QString> app = m_workspace.applicationForExecutable(path))
        return PathApp{*app, displayName(*app)};
    // A plain executable that no app claims keeps its own path as its identifier.
    return PathApp{path, nameFromPath(path)};
}

std::optional<IconSource> AppIdentity::appIcon(const QString &bundleID) const
{
    // Paths are tested before the unattributed identifier, so any '/' identifier gets the generic
    // executable icon.
    if (bundleID.startsWith(u'/'))
        return m_workspace.unixExecutableIcon();
    if (bundleID == UnattributedID)
        return std::nullopt;
    if (const auto url = m_workspace.urlForApplication(bundleID))
        return m_workspace.iconForFile(*url);
    return std::nullopt;
}
