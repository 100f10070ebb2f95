// SPDX-License-Identifier: MIT
// The Timeline's QML modules, linked statically into the tests; the kit's
// test main brings the kit's and sets up the offscreen application.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kivimo_TimelineWindowPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelinePanelsPlugin)
