// SPDX-License-Identifier: MIT
#include "core/identity/plist_bundle.h"

#include <QDir>
#include <QFileInfo>

#include "core/identity/info_plist.h"

std::optional<BundleInfo> PlistBundle::open(const QString &path) const
{
    const QFileInfo dir(path);
    if (path.isEmpty() || !dir.isDir())
        return std::nullopt;
    const QString plist = QDir(path).filePath(QStringLiteral("Contents/Info.plist"));
    // Only a regular file: a pipe or a device put there would never end.
    if (!QFileInfo(plist).isFile())
        return BundleInfo{path, {}};
    return BundleInfo{path, infoplist::read(plist)};
}
