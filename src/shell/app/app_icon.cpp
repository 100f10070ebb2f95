// SPDX-License-Identifier: MIT
#include "shell/app/app_icon.h"

QIcon kivimoAppIcon()
{
    // An installed theme icon of that name wins; otherwise the bundled resource SVG is used.
    return QIcon::fromTheme(QStringLiteral("io.kivimo.Kivimo"), QIcon(QStringLiteral(":/kivimo/io.kivimo.Kivimo.svg")));
}
