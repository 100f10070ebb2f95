// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// Every logger uses the app's identifier as its subsystem, in both programs,
// so one filter ("io.kivimo.Kivimo.*") shows everything Kivimo says.
namespace kivimo {
inline constexpr char LogSubsystem[] = "io.kivimo.Kivimo";
}

Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcNotify)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcNetworkExtension)
