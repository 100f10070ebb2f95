// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The ink lines every view is drawn with. Views name a width, never count one:
// what sits inside a card or a window steps in by its line.
class Metrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal cardLine READ cardLine CONSTANT)
    Q_PROPERTY(qreal frameLine READ frameLine CONSTANT)
    Q_PROPERTY(qreal frameRadius READ frameRadius CONSTANT)

public:
    using QObject::QObject;

    // The border of a card, a button's face, a tag.
    static qreal cardLine() { return 3; }
    // The frame drawn inside the edge of every window and of the popover.
    static qreal frameLine() { return 3; }
    static qreal frameRadius() { return 10; }
};
