// SPDX-License-Identifier: MIT
#include "platform/log.h"

// Each category name is the shared subsystem prefix followed by one part of the app, such as store
// or network.
Q_LOGGING_CATEGORY(lcStore, "io.kivimo.Kivimo.store")
Q_LOGGING_CATEGORY(lcMonitor, "io.kivimo.Kivimo.monitor")
Q_LOGGING_CATEGORY(lcNetwork, "io.kivimo.Kivimo.network")
Q_LOGGING_CATEGORY(lcNotify, "io.kivimo.Kivimo.notify")
Q_LOGGING_CATEGORY(lcApp, "io.kivimo.Kivimo.app")
Q_LOGGING_CATEGORY(lcNetworkExtension, "io.kivimo.Kivimo.network-extension")
