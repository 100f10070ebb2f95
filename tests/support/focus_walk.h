// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// The kit's focus rings of the window that are drawn now.
inline QList<QQuickItem *> shownFocusRings(QQuickWindow *window)
{
    QList<QQuickItem *> rings;
    QList<QQuickItem *> queue{window->contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item->isVisible())
            continue;
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("FocusRing")))
            rings.append(item);
        queue.append(item->childItems());
    }
    return rings;
}

// Tabs round the window from its current focus until the keyboard comes back
// to a control it has already been on, and expects each stop to show where the
// focus is: one ring drawn, over the focused control. Gives the stops in order.
inline QList<QQuickItem *> expectEveryTabStopShowsItsFocus(QQuickWindow *window, int most = 80)
{
    QList<QQuickItem *> stops;
    QSet<QQuickItem *> seen;
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        if (!focused || seen.contains(focused))
            break;
        seen.insert(focused);
        stops.append(focused);
        const QString what = focused->objectName() + QStringLiteral(" (")
            + QString::fromLatin1(focused->metaObject()->className()) + QStringLiteral(")");
        const QList<QQuickItem *> rings = shownFocusRings(window);
        EXPECT_EQ(rings.size(), 1) << "at " << what.toStdString();
        if (rings.size() != 1)
            continue;
        const QPointF centre = focused->mapToScene(QPointF(focused->width() / 2, focused->height() / 2));
        const QRectF ring =
            rings.first()->mapRectToScene(QRectF(0, 0, rings.first()->width(), rings.first()->height()));
        EXPECT_TRUE(ring.contains(centre)) << "the ring is not over " << what.toStdString();
    }
    return stops;
}
