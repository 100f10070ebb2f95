// SPDX-License-Identifier: MIT
#include "platform/install_location.h"

#include <QDir>

bool isUnderPrefix(const QString &executablePath, const QString &installPrefix)
{
    if (executablePath.isEmpty() || installPrefix.isEmpty())
        return false;
    const QString prefix = QDir::cleanPath(installPrefix);
    const QString executable = QDir::cleanPath(executablePath);
    // The added slash keeps /usr/local from matching /usr/localbin/kivimo; a prefix of "/" stays
    // "/" and matches every absolute path.
    return executable.startsWith(prefix == u"/" ? prefix : prefix + u'/');
}
