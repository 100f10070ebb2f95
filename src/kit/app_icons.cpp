// SPDX-License-Identifier: MIT
#include "kit/app_icons.h"

#include <utility>

#include <QPainter>

namespace {

// A function-local static is built on its first use, so the source is there whatever order statics
// start in; setAppIconSource writes it and appIconFor reads it.
std::shared_ptr<const AppIconSource> &currentSource()
{
    static std::shared_ptr<const AppIconSource> source;
    return source;
}

} // namespace

void setAppIconSource(std::shared_ptr<const AppIconSource> source)
{
    currentSource() = std::move(source);
}

QImage appIconFor(const QString &bundleID)
{
    const std::shared_ptr<const AppIconSource> source = currentSource();
    // With no source set, the result is a null image: paint then draws nothing and hasIcon is
    // false.
    return source ? source->appIcon(bundleID) : QImage();
}

AppIconImage::AppIconImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AppIconImage::setBundleID(const QString &bundleID)
{
    // A null m_bundleID never counts as equal, so the first set looks up the icon and notifies
    // even when the id given is empty.
    if (bundleID == m_bundleID && !m_bundleID.isNull())
        return;
    m_bundleID = bundleID;
    // The icon is looked up only here, so a source set later is seen only once the id changes.
    m_image = appIconFor(bundleID);
    update();
    emit bundleIDChanged();
}

void AppIconImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}
