// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Where AppIcon gets an app's icon: the sensor monitor answers for a bundle
// identifier or an executable path; a null image means "no icon".
class AppIconSource
{
public:
    virtual ~AppIconSource() = default;
    virtual QImage appIcon(const QString &bundleID) const = 0;
};

// Set by the composition root before the first view is built. Without a
// source every AppIcon shows its "?" tile.
void setAppIconSource(std::shared_ptr<const AppIconSource> source);
QImage appIconFor(const QString &bundleID);

// An app's icon image stretched over the item; hasIcon is false when there
// is none to draw.
class AppIconImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY bundleIDChanged)
    Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY bundleIDChanged)

public:
    explicit AppIconImage(QQuickItem *parent = nullptr);

    QString bundleID() const { return m_bundleID; }
    void setBundleID(const QString &bundleID);
    bool hasIcon() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void bundleIDChanged();

private:
    QString m_bundleID;
    QImage m_image;
};
