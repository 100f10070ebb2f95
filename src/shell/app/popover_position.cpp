// SPDX-License-Identifier: MIT
#include "shell/app/popover_position.h"

#include <algorithm>

QPoint popoverPosition(const QRect &trayIcon, const QSize &size, const QRect &available)
{
    const int right = available.x() + available.width() - size.width() - PopoverMarginPixels;
    if (!trayIcon.isValid())
        return {std::max(available.x(), right), available.y() + PopoverMarginPixels};

    // Centred on the icon, then held between a margin from the left edge and right: with an area
    // at x 0 and 1920 wide, a popover 420 wide and an icon at x 1800 and 24 wide, the centring
    // gives 1602, right is 1494, so left is 1494.
    const int left = std::max(available.x() + PopoverMarginPixels,
                              std::min(trayIcon.x() + (trayIcon.width() - size.width()) / 2, right));
    const bool panelAtBottom = 2 * trayIcon.y() + trayIcon.height() > 2 * available.y() + available.height();
    const int top = panelAtBottom ? trayIcon.y() - size.height() - PopoverMarginPixels
                                  : trayIcon.y() + trayIcon.height() + PopoverMarginPixels;
    const int bottomLimit = available.y() + available.height() - size.height();
    // The inner max keeps the clamp's upper bound from falling below its lower one when the
    // popover is taller than the area; it then sits at the area's top.
    return {left, std::clamp(top, available.y(), std::max(available.y(), bottomLimit))};
}

int popoverMaximumHeight(const QRect &available)
{
    return std::max(1, available.height() - 2 * PopoverMarginPixels);
}

QRect popoverAnchor(const QPoint &click, const std::optional<QPoint> &pointer)
{
    if (!click.isNull())
        return {click, QSize(1, 1)};
    if (pointer)
        return {*pointer, QSize(1, 1)};
    return {};
}
