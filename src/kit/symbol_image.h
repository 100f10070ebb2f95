// SPDX-License-Identifier: MIT
#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One of our own symbol drawings (share/kivimo/icons/<name>.svg) scaled over
// the item. An unknown name draws nothing.
class SymbolImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    explicit SymbolImage(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);

    void paint(QPainter *painter) override;

signals:
    void nameChanged();

private:
    QString m_name;
    QString m_file;
};
