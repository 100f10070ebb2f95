// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether an item holds the focus because the keyboard moved it there (Tab,
// Backtab or a shortcut): the rule Controls apply to their visualFocus, for
// the kit's plain items, which have none. Focus that comes with a click, with
// the window or from code does not count, so a mouse user never sees a ring.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyboardFocus is an attached property")
    QML_ATTACHED(KeyboardFocus)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit KeyboardFocus(QObject *item);

    static KeyboardFocus *qmlAttachedProperties(QObject *object);

    bool isActive() const { return m_active; }

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setActive(bool active);

    bool m_active = false;
};
