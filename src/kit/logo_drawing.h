// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The logo: two eyes over a violet band, drawn in units of a 96-wide picture
// (u = width / 96, origin top left, y down). The hero version strokes
// everything alike and has four fingertips over the band. The drawing is
// clipped to the card it sits on, given in the item's own coordinates.
class LogoDrawing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hero READ hero WRITE setHero NOTIFY heroChanged)
    Q_PROPERTY(QRectF clipRect READ clipRect WRITE setClipRect NOTIFY clipChanged)
    Q_PROPERTY(double clipRadius READ clipRadius WRITE setClipRadius NOTIFY clipChanged)

public:
    static constexpr double UnitsWide = 96;

    explicit LogoDrawing(QQuickItem *parent = nullptr);

    bool hero() const { return m_hero; }
    void setHero(bool hero);
    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF &rect);
    double clipRadius() const { return m_clipRadius; }
    void setClipRadius(double radius);

    void paint(QPainter *painter) override;

    // The hero's four fingertips as one path of open sub-paths, at unit u.
    static QPainterPath fingers(double u);

signals:
    void heroChanged();
    void clipChanged();

private:
    bool m_hero = false;
    QRectF m_clipRect;
    double m_clipRadius = 0;
};
