// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The app's own icon: the installed theme's, else the copy built into the app.
QIcon kivimoAppIcon();
