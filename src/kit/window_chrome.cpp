// SPDX-License-Identifier: MIT
#include "kit/window_chrome.h"

#include <algorithm>

#include <QWindow>

double WindowChrome::hideButtons(QWindow *window)
{
    if (!window)
        return 0;
    window->setFlag(Qt::FramelessWindowHint, true);
    // Only the area above the content counts; a frame's bottom edge is no title bar.
    return titleBarHeight(window->frameGeometry().height() - window->frameMargins().bottom(),
                          window->geometry().height());
}

bool WindowChrome::startMove(QWindow *window)
{
    return window && window->startSystemMove();
}

double WindowChrome::titleBarHeight(double frameHeight, double contentHeight)
{
    return std::max(0.0, frameHeight - contentHeight);
}

double WindowChrome::topPadding(double margin, double titleBar)
{
    return margin - titleBar;
}
