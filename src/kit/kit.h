// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the kit's views compute rather than draw: texts, colours and sizes
// derived from their fields. Static so C++ and the tests call them directly.
class Kit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double AppIconLargeSizePoints = 48;
    static constexpr double AppIconImageScale = 0.805;

    using QObject::QObject;

    // Upper case by the default Unicode mapping, the same in every locale.
    Q_INVOKABLE static QString sectionTitle(const QString &title);

    // A SensorTag from the sensor's raw string ("mic", "camera", "network");
    // any other text gives an empty title.
    Q_INVOKABLE static QString sensorTagTitle(const QString &sensor);
    Q_INVOKABLE static QColor sensorTagFill(const QString &sensor);
    Q_INVOKABLE static QColor sensorTagInk(const QString &sensor);

    // The side of an app's icon image over a square of `size`: icons carry
    // their own margin, so the image reaches past the square.
    Q_INVOKABLE static double appIconImageSide(double size) { return size / AppIconImageScale; }
    // Border of the "?" tile: thinner on small icons.
    Q_INVOKABLE static double appIconTileBorder(double size);

    // The index of the option whose value equals the selection, -1 when none.
    // Numbers match by value whatever their type (7 and 7.0); text never
    // matches a number, and NaN matches nothing.
    Q_INVOKABLE static int segmentIndex(const QVariantList &values, const QVariant &selection);

    // Width left for the content between two gutters, never negative.
    Q_INVOKABLE static double gutterContentWidth(double width, double gutter);

    // A system symbol by name ("xmark", "arrow.down.circle") as the URL of our
    // own SVG drawing of it; empty for a name that is no plain file name.
    Q_INVOKABLE static QUrl symbolSource(const QString &name);
    static QUrl symbolSource(const QString &name, const QString &iconsDir);
};
