// SPDX-License-Identifier: MIT
#include "kit/symbol_image.h"

#include <QPainter>
#include <QSvgRenderer>

#include "kit/kit.h"

SymbolImage::SymbolImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SymbolImage::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The path is resolved once per name change; paint() only reads m_file.
    m_file = Kit::symbolSource(name).toLocalFile();
    update();
    emit nameChanged();
}

void SymbolImage::paint(QPainter *painter)
{
    if (m_file.isEmpty())
        return;
    // The renderer is built on every paint, so the SVG is parsed again each time.
    QSvgRenderer renderer(m_file);
    if (!renderer.isValid())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    renderer.render(painter, boundingRect());
}
