// SPDX-License-Identifier: MIT
// The update window's QML module, linked statically into the tests; the shared GUI
// test main brings the kit's and sets up the offscreen application.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kivimo_UpdatesPlugin)
