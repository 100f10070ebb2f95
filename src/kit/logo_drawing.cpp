// SPDX-License-Identifier: MIT
#include "kit/logo_drawing.h"

#include <array>
#include <utility>

#include <QPainter>

#include "kit/palette.h"

namespace {

// The x centres of the two eyes, in picture units.
constexpr std::array<double, 2> EyeAnchors = {34, 62};
// In item pixels, not units: the small logo's eye outline stays this thick at any width.
constexpr double SmallEyeStrokePoints = 5;
constexpr double HeroStrokeUnits = 3;

// Takes x, y, w, h in units; with u = 2, unitRect(2, 21, 17, 26, 26) is the rectangle (42, 34, 52,
// 52).
QRectF unitRect(double u, double x, double y, double w, double h)
{
    return QRectF(x * u, y * u, w * u, h * u);
}

} // namespace

LogoDrawing::LogoDrawing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

void LogoDrawing::setHero(bool hero)
{
    if (hero == m_hero)
        return;
    m_hero = hero;
    update();
    emit heroChanged();
}

void LogoDrawing::setClipRect(const QRectF &rect)
{
    if (rect == m_clipRect)
        return;
    m_clipRect = rect;
    update();
    emit clipChanged();
}

void LogoDrawing::setClipRadius(double radius)
{
    if (radius == m_clipRadius)
        return;
    m_clipRadius = radius;
    update();
    emit clipChanged();
}

QPainterPath LogoDrawing::fingers(double u)
{
    // Each pair is a finger's left x and the y where its straight sides end.
    static constexpr std::array<std::pair<double, double>, 4> Tips = {{{14, 44}, {22, 43}, {66, 43}, {74, 44}}};
    QPainterPath path;
    for (const auto &[x, t] : Tips) {
        // Each finger rises from y 52, arcs over an 8-wide half circle and comes down at x + 8,
        // left open at the bottom: for (14, 44), up to (14, 44), over a box from 40 to 48 with its
        // top at 40, and down at 22. The open end lies inside the band, so the stroke draws no
        // bottom edge there.
        path.moveTo(x * u, 52 * u);
        path.lineTo(x * u, t * u);
        // From the left end over the top to the right end: a bulge upwards.
        path.arcTo(unitRect(u, x, t - 4, 8, 8), 180, -180);
        path.lineTo((x + 8) * u, 52 * u);
    }
    return path;
}

void LogoDrawing::paint(QPainter *painter)
{
    // Only the width sets the unit, so the height is never used and does not stretch the picture.
    const double u = width() / UnitsWide;
    painter->setRenderHint(QPainter::Antialiasing);
    // A default QRectF is not valid, so without a clipRect nothing is clipped.
    if (m_clipRect.isValid()) {
        QPainterPath clip;
        clip.addRoundedRect(m_clipRect, m_clipRadius, m_clipRadius);
        painter->setClipPath(clip);
    }

    QPen stroke(Palette::ink());
    if (m_hero) {
        stroke.setWidthF(HeroStrokeUnits * u);
        stroke.setCapStyle(Qt::FlatCap);
        stroke.setJoinStyle(Qt::RoundJoin);
        stroke.setMiterLimit(10);
    } else {
        stroke.setWidthF(SmallEyeStrokePoints);
    }

    for (const double e : EyeAnchors) {
        // Each eye is filled in paper first, then outlined, then given a pupil on top: for 34, the
        // eye is (21, 17, 26, 26), centred on (34, 30), and both pupils are centred on (38, 32).
        const QRectF eye = unitRect(u, e - 13, 17, 26, 26);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::paper());
        painter->drawEllipse(eye);
        painter->setPen(stroke);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(eye);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::ink());
        painter->drawEllipse(m_hero ? unitRect(u, e - 1, 27, 10, 10) : unitRect(u, e - 2, 26, 12, 12));
    }

    if (!m_hero) {
        // The small logo's band is a plain fill over the item's whole width, with no outline and
        // no fingers.
        painter->fillRect(QRectF(0, 50 * u, width(), 26 * u), Palette::violet());
        return;
    }

    // The hero band runs from 48 to 76 units and is outlined with the same pen as the eyes.
    const QRectF band = unitRect(u, 0, 48, 96, 28);
    painter->fillRect(band, Palette::violet());
    painter->setPen(stroke);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(band);

    const QPainterPath tips = fingers(u);
    // The fingers are painted after the band so they lie over it, filled first and then outlined
    // with the shared pen.
    painter->fillPath(tips, QColor(255, 217, 184));
    painter->strokePath(tips, stroke);
}
