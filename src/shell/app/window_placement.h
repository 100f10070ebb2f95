// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QQuickWindow;

// A window's size within the available area of its screen: a side longer
// than the area is shortened to it, but never below the window's minimum.
QSize fittedWindowSize(const QSize &size, const QSize &minimum, const QRect &available);

// Where a window of size sits centred in the available area; one larger than
// the area keeps its top left inside, so its title and close button stay
// within reach.
QPoint centredWindowPosition(const QSize &size, const QRect &available);

// Layouts and positioners work out their implicit sizes when polished, which
// a hidden window never is: done here, so that a window sized to its content
// has its final size before it is first placed.
void settleWindowLayout(QQuickWindow *window);
