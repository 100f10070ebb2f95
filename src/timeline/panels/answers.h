// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Answers {
Q_NAMESPACE
QML_ELEMENT

// What the answers section of a panel holds.
enum class State {
    // Nothing: the row was never Busted.
    None,
    // The two buttons and the line that says what they answer.
    Buttons,
    // Every Busted part has its answer.
    Answered,
};
Q_ENUM_NS(State)
} // namespace Answers
