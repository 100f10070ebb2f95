// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Registers every .ttf file of the app's font folder (share/kivimo/fonts next
// to bin/) for this process only. Call it before the first view is built: the
// font roles read the installed families once.
void registerFonts();

// The same for one folder; gives the number of files that registered. A
// missing folder or a refused file is not reported: the roles fall back.
int registerFonts(const QString &folder);

// share/kivimo/<name> of the install tree the running program belongs to.
QString kivimoShareDir(const QString &name);
