// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>

#include <QColor>

#include <gtest/gtest.h>

// Whether a drawn pixel has the expected colour, each channel within
// tolerance: smoothing and blending move a channel by a step or two.
inline ::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name().toStdString() << " is not "
                                         << expected.name().toStdString();
}
