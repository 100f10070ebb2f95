// SPDX-License-Identifier: MIT
#include "kit/keyboard_focus.h"

#include <QFocusEvent>

// Parented to the item, so it is deleted with it, and installed as its event filter so focus
// events reach it first.
KeyboardFocus::KeyboardFocus(QObject *item)
    : QObject(item)
{
    item->installEventFilter(this);
}

KeyboardFocus *KeyboardFocus::qmlAttachedProperties(QObject *object)
{
    return new KeyboardFocus(object);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Only Tab, Backtab and a shortcut set it; a later focus-in from a click clears it
            // again.
            setActive(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason);
        } else if (event->type() == QEvent::FocusOut) {
            setActive(false);
        }
    }
    // Never consumes the event, so the item still takes its focus change.
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}
