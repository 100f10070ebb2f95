// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Qt Quick 6.4 tells the accessibility bus less than its controls know: the
// "Press" action of a button reports success and runs nothing, and a disabled
// control is reported as enabled. Once installed, every item the bus asks
// about passes here first: a button's Press clicks it as Space would, and a
// disabled control's description says "unavailable". A button that handles
// Press itself (a QML function accessiblePressAction(), or
// Accessible.onPressAction) keeps its own.
// Programs that link the kit have it installed when their application starts.
void installAccessibleControls();

// What a disabled control's description says: its hint, if it has one, and
// that it is unavailable.
QString unavailableDescription(const QString &hint);
