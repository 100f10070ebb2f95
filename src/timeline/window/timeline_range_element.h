// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "timeline/model/timeline_range.h"

// The window's range for QML: TimelineRange.Day, .Week and .Month.
namespace TimelineRangeElement {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(TimelineRanges)
QML_NAMED_ELEMENT(TimelineRange)
} // namespace TimelineRangeElement
