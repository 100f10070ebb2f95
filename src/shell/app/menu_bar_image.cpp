// SPDX-License-Identifier: MIT
#include "shell/app/menu_bar_image.h"

#include <algorithm>
#include <set>

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "kit/kit.h"
#include "kit/palette.h"

namespace {

// Reads only mic and camera, since menuBarImage erases the network first; a set of two therefore
// means both, and a set of one is named by whether it holds the mic.
QString stateText(const std::set<Sensor> &sensors)
{
    if (sensors.empty())
        return QStringLiteral("nothing live");
    if (sensors.size() == 2)
        return QStringLiteral("mic and camera live");
    return sensors.contains(Sensor::mic) ? QStringLiteral("mic live") : QStringLiteral("camera live");
}

// The eyes in ink over a ring of their halo, a little wider than the strokes.
QImage twoToneEyes(int side, const QColor &ink)
{
    // The halo copies go down first and the eyes last, so the ink lies on top of its ring; if
    // either drawing fails, the result is null.
    const QImage halo = eyesImage(side, haloFor(ink));
    const QImage eyes = eyesImage(side, ink);
    if (halo.isNull() || eyes.isNull())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The ring's radius grows with the side: 16 gives reach 1, so all nine offsets pass (1+1 ≤ 2);
    // 64 gives reach 4, a rough disc of offsets.
    const int reach = std::max(1, side / 16);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= reach * reach + 1)
                painter.drawImage(dx, dy, halo);
    painter.drawImage(0, 0, eyes);
    return image;
}

} // namespace

QColor haloFor(const QColor &ink)
{
    // Dark ink (lightness under 128) gets the paper colour around it; any other ink gets the ink
    // colour.
    return ink.lightness() < 128 ? Palette::paper() : Palette::ink();
}

QImage eyesImage(int side, const QColor &ink)
{
    // An unreadable SVG yields a null image, which callers skip rather than draw.
    QSvgRenderer renderer(Kit::symbolSource(QStringLiteral("eyes")).toLocalFile());
    if (!renderer.isValid())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // The drawing's own ink becomes the wanted one; its coverage stays.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    return image;
}

MenuBarImage menuBarImage(const QList<LiveApp> &live, const QColor &templateInk)
{
    std::set<Sensor> sensors;
    for (const LiveApp &app : live)
        sensors.insert(app.sensors.begin(), app.sensors.end());
    // Only the microphone and the camera are ever live; the network is not.
    sensors.erase(Sensor::network);

    MenuBarImage image;
    image.stateText = stateText(sensors);
    image.accessibilityText = QStringLiteral("Kivimo, ") + image.stateText;
    // When both sensors are live, the camera's violet wins over the mic's orange.
    if (!sensors.empty())
        image.tint = sensors.contains(Sensor::camera) ? Palette::violet() : Palette::orange();

    if (!image.tint)
        image.iconName = QString::fromLatin1(MenuBarSymbolicIconName);
    // Each size is tried separately; a size that fails to draw adds no pixmap, so the icon may end
    // up with fewer sizes or none.
    for (const int side : MenuBarImageSides) {
        const QImage drawn = image.tint ? eyesImage(side, *image.tint) : twoToneEyes(side, templateInk);
        if (!drawn.isNull())
            image.icon.addPixmap(QPixmap::fromImage(drawn));
    }
    // Only the untinted picture is flagged as a mask, so a tinted one keeps its colour.
    image.icon.setIsMask(image.isTemplate());
    return image;
}
