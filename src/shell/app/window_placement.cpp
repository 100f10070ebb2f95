// SPDX-License-Identifier: MIT
#include "shell/app/window_placement.h"

#include <algorithm>

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Children first: a parent's size may follow theirs.
void polishTree(QQuickItem *item)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        polishTree(child);
    item->ensurePolished();
}

} // namespace

QSize fittedWindowSize(const QSize &size, const QSize &minimum, const QRect &available)
{
    return {std::max(std::min(size.width(), available.width()), minimum.width()),
            std::max(std::min(size.height(), available.height()), minimum.height())};
}

QPoint centredWindowPosition(const QSize &size, const QRect &available)
{
    return {std::max(available.x(), available.x() + (available.width() - size.width()) / 2),
            std::max(available.y(), available.y() + (available.height() - size.height()) / 2)};
}

void settleWindowLayout(QQuickWindow *window)
{
    // Each pass may grow a parent from its children; a few are plenty.
    for (int pass = 0; pass < 6; ++pass) {
        const QSize before = window->size();
        polishTree(window->contentItem());
        if (pass > 0 && window->size() == before)
            return;
    }
}
