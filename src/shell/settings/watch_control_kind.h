// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace WatchControls {
Q_NAMESPACE
QML_ELEMENT

// How the view draws the control at the end of a watch row.
enum class Kind {
    Tag,
    Button,
    Switch,
};
Q_ENUM_NS(Kind)
} // namespace WatchControls
