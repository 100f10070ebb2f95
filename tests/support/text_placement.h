// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRectF>

// Where a text item's drawn letters begin and end in a window's picture:
// the leftmost and rightmost columns inside the item that hold a pixel
// darker than the lightest of its row by more than a faint margin. None when
// the item draws nothing.
struct InkColumns
{
    int left = 0;
    int right = 0;
};

inline std::optional<InkColumns> inkColumns(const QImage &image, const QQuickItem &item)
{
    const QRectF box = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    const int x0 = std::max(0, int(std::floor(box.left())));
    const int x1 = std::min(image.width(), int(std::ceil(box.right())));
    const int y0 = std::max(0, int(std::floor(box.top())));
    const int y1 = std::min(image.height(), int(std::ceil(box.bottom())));
    std::optional<InkColumns> found;
    for (int y = y0; y < y1; ++y) {
        int lightest = 0;
        for (int x = x0; x < x1; ++x)
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
        for (int x = x0; x < x1; ++x) {
            if (qGray(image.pixel(x, y)) >= lightest - 60)
                continue;
            if (!found)
                found = InkColumns{x, x};
            found->left = std::min(found->left, x);
            found->right = std::max(found->right, x);
        }
    }
    return found;
}

// Every item of that name under the root, delegates included: they hang in
// the item tree, not always in the object tree.
inline QList<QQuickItem *> namedItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += namedItems(child, name);
    return found;
}
