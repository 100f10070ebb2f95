// SPDX-License-Identifier: MIT
#include "shell/app/window_placement.h"

#include <algorithm>
#include <array>

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Children first: a parent's size may follow theirs. Gives back whether any
// item's size or implicit size changed on the way.
bool polishTree(QQuickItem *item)
{
    const auto sizes = [item]() {
        return std::array{item->width(), item->height(), item->implicitWidth(), item->implicitHeight()};
    };
    const auto before = sizes();
    bool changed = false;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        changed = polishTree(child) || changed;
    item->ensurePolished();
    return sizes() != before || changed;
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
    // A layout that sizes its children changes their implicit sizes (wrapped
    // text grows taller as it narrows), which asks the layout, and its
    // parents, for another pass: the window keeps its size through some of
    // these passes, so only a pass that changes no item at all ends it.
    for (int pass = 0; pass < 16; ++pass) {
        const QSize before = window->size();
        // The root item follows the window's size only by the resize events
        // of a window on screen: without it, the content would be laid out
        // at no width at all (and wrapped text at its tallest), and a
        // platform that resizes asynchronously, as Wayland's does, may keep
        // that first guess.
        window->contentItem()->setSize(window->size());
        const bool changed = polishTree(window->contentItem());
        if (!changed && window->size() == before)
            return;
    }
}
