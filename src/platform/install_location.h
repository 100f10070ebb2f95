// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Whether the program at executablePath lies under installPrefix, where the
// app's installed companions (daemon, unit, autostart target) live. A copy
// anywhere else, such as a build tree, counts as not installed.
bool isUnderPrefix(const QString &executablePath, const QString &installPrefix);
