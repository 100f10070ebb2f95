// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Which panel the Timeline window shows at its right: the summary of the rows
// on screen, the picked row's event panel or the picked app's profile.
namespace SidePanel {
Q_NAMESPACE
QML_ELEMENT

enum class Kind {
    Summary,
    Event,
    Profile,
};
Q_ENUM_NS(Kind)
} // namespace SidePanel
