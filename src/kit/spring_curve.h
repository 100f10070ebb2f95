// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A damped spring's step response, for motions given as a response time
// (the undamped period, seconds) and a damping fraction (1 = critical).
class SpringCurve : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Progress from 0 towards 1 at `seconds` after the start; it may pass 1
    // briefly when the spring is underdamped.
    Q_INVOKABLE static double progress(double seconds, double response, double dampingFraction);
    // How long until the motion is within a thousandth of its distance.
    Q_INVOKABLE static double settleSeconds(double response, double dampingFraction);
};
