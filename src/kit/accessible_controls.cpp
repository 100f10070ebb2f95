// SPDX-License-Identifier: MIT
#include "kit/accessible_controls.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>

namespace {

// Set on an item once it has been mended: the bus asks once per class of the
// item's ancestry, and again after the interface cache lets go of it.
constexpr char MetProperty[] = "_kivimoAccessibleControl";

// Roles of the things a user works, which can be unavailable; texts and groups
// are never "unavailable".
bool isControlRole(int role)
{
    switch (static_cast<QAccessible::Role>(role)) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// The item's Accessible attached object, when its QML set any of it; Qt
// Quick makes it a child of the item.
QObject *accessibleAttached(QObject *item)
{
    for (QObject *child : item->children()) {
        for (const QMetaObject *type = child->metaObject(); type; type = type->superClass()) {
            if (qstrcmp(type->className(), "QQuickAccessibleAttached") == 0)
                return child;
        }
    }
    return nullptr;
}

// QObject::receivers is protected; a pointer to it formed through a class of
// our own may call it on any object.
struct SignalCheck : QObject
{
    static int receiversOf(const QObject *sender, const char *signal)
    {
        return (sender->*(&SignalCheck::receivers))(signal);
    }
};

// Stands beside one item for the bus: clicks a button that is pressed, and
// keeps a disabled control's description saying so, over whatever hint its
// QML binds, giving the hint back when the control is enabled again. It is
// made with the item's Accessible properties, before their bindings have
// run, so it looks at the role and the handlers only when they are used.
class ControlMends : public QObject
{
    Q_OBJECT

public:
    ControlMends(QQuickItem *item, QObject *attached)
        : QObject(attached)
        , m_item(item)
        , m_attached(attached)
        , m_hint(attached->property("description").toString())
    {
        connect(item, &QQuickItem::enabledChanged, this, &ControlMends::describe);
        const QMetaObject *type = attached->metaObject();
        for (const char *name : {"description", "role"}) {
            const QMetaMethod changed = type->property(type->indexOfProperty(name)).notifySignal();
            if (changed.isValid())
                connect(attached, changed, this, metaObject()->method(metaObject()->indexOfSlot("readHint()")));
        }
    }

public slots:
    // Once the item is complete, with its QML handlers connected: a button
    // that handles Press itself is left to it.
    void armPress()
    {
        if (!m_item || m_item->metaObject()->indexOfMethod("accessiblePressAction()") >= 0
            || SignalCheck::receiversOf(m_attached, SIGNAL(pressAction())) > 0)
            return;
        connect(m_attached, SIGNAL(pressAction()), this, SLOT(click()));
    }

    // What Space does to a button: checkable, it flips; then it is clicked.
    void click()
    {
        if (!m_item || !m_item->isEnabled() || !m_item->isVisible())
            return;
        if (m_item->property("checkable").toBool())
            QMetaObject::invokeMethod(m_item, "toggle");
        QMetaObject::invokeMethod(m_item, "clicked");
    }

    void readHint()
    {
        if (m_describing)
            return;
        m_hint = m_attached->property("description").toString();
        describe();
    }

private:
    void describe()
    {
        if (!m_item
            || !(m_item->inherits("QQuickAbstractButton") || isControlRole(m_attached->property("role").toInt())))
            return;
        m_describing = true;
        m_attached->setProperty("description", m_item->isEnabled() ? m_hint : unavailableDescription(m_hint));
        m_describing = false;
    }

    QPointer<QQuickItem> m_item;
    QObject *m_attached;
    QString m_hint;
    bool m_describing = false;
};

// Called for each class of an item's ancestry until a factory answers; it
// never answers, so that Qt Quick's own interface serves the item.
QAccessibleInterface *meetControl(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->property(MetProperty).toBool())
        return nullptr;
    // An item without one yet may get it later, when Qt turns accessibility
    // on; it is looked at again then.
    QObject *attached = accessibleAttached(item);
    if (!attached)
        return nullptr;
    item->setProperty(MetProperty, true);
    auto *mends = new ControlMends(item, attached);
    if (item->inherits("QQuickAbstractButton"))
        QMetaObject::invokeMethod(mends, "armPress", Qt::QueuedConnection);
    mends->readHint();
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(meetControl);
}

QString unavailableDescription(const QString &hint)
{
    //: Said after a control's hint while the control cannot be used.
    const QString unavailable = QCoreApplication::translate("AccessibleControls", "unavailable");
    return hint.isEmpty() ? unavailable : hint + QStringLiteral(", ") + unavailable;
}

#include "accessible_controls.moc"
