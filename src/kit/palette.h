// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The nine colours every view is drawn in. Views name a colour, never a value.
// In QML it is Colors: QtQuick already has a Palette type.
class Palette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Colors)
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor lavender READ lavender CONSTANT)
    Q_PROPERTY(QColor violet READ violet CONSTANT)
    Q_PROPERTY(QColor deepViolet READ deepViolet CONSTANT)
    Q_PROPERTY(QColor lime READ lime CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor softInk READ softInk CONSTANT)

public:
    using QObject::QObject;

    static QColor ink() { return QColor(17, 17, 17); }
    static QColor paper() { return QColor(Qt::white); }
    static QColor lavender() { return QColor(239, 234, 255); }
    static QColor violet() { return QColor(108, 71, 255); }
    static QColor deepViolet() { return QColor(75, 47, 214); }
    static QColor lime() { return QColor(198, 244, 50); }
    static QColor orange() { return QColor(255, 138, 61); }
    static QColor muted() { return QColor(74, 68, 88); }
    static QColor softInk() { return QColor(46, 42, 61); }
};
