// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The font roles for QML: Fonts.textFont(13, Font.Bold), Fonts.displayFont(22).
class Fonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QFont textFont(double size, int weight) const;
    Q_INVOKABLE QFont displayFont(double size) const;
    // The font with extra space between letters (tracking), in points.
    Q_INVOKABLE QFont tracked(QFont font, double tracking) const;
};
