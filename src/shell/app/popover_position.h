// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

// Gap between the popover and the tray icon or the screen's edge.
inline constexpr int PopoverMarginPixels = 6;

// Where the popover of `size` goes: below the tray icon (above it when the
// panel is at the bottom), centred on it and kept inside the available area;
// at the top right of that area when the tray gives no geometry.
QPoint popoverPosition(const QRect &trayIcon, const QSize &size, const QRect &available);

// The most height the popover may take in the available area, so that it
// sits whole inside it with its margins.
int popoverMaximumHeight(const QRect &available);

// What the popover is placed by: the point the tray says the click was at,
// else the pointer where the platform tells it, else nothing (an invalid
// rectangle: the top right).
QRect popoverAnchor(const QPoint &click, const std::optional<QPoint> &pointer);
