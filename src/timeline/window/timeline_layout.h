// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Timeline views' layout arithmetic, for QML.
class TimelineLayout final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The width of a list row's name; see nameLineNameWidth.
    Q_INVOKABLE static double nameWidth(double available, double nameWidth, double detailWidth, bool nameFirst);
    // Whether the title block, the range picker and the search field fit on
    // one header line of that width, 14 apart.
    Q_INVOKABLE static bool headerFitsWide(double available, double titleWidth, double pickerWidth);
};
