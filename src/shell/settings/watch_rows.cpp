// SPDX-License-Identifier: MIT
#include "shell/settings/watch_rows.h"

#include <QGuiApplication>
#include <QPointer>

#include "core/monitor/sensor_monitor.h"
#include "core/notify/notifier.h"
#include "platform/log.h"
#include "platform/workspace.h"

// The admin flag is read once here. The notification and login statuses keep the header's defaults
// until the first refresh.
WatchRows::WatchRows(SensorMonitor &monitor, const WatchServices &services, QList<WatchItem> items, QObject *parent)
    : QAbstractListModel(parent)
    , m_services(services)
    , m_items(std::move(items))
    , m_admin(monitor.isAdmin())
{
    // Without a network watch no connection is made, and the network row shows Unavailable.
    if (m_services.network)
        connect(m_services.network, &NetworkWatch::stateChanged, this, [this] { itemChanged(WatchItem::network); });
    // A change made in the desktop's settings shows when the user comes back.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Only becoming active refreshes; going inactive or hidden is ignored.
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

int WatchRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WatchRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Content is rebuilt from the current facts on each call; nothing per row is cached.
    const WatchRowContent row = content(index.row());
    switch (role) {
    case IconRole:
        return row.icon;
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case ControlRole:
        // The view gets only the control's kind (tag, button or switch), not which action it
        // performs; activate and toggle work that out again from the row.
        return int(watchControlKind(row.control));
    case ControlTitleRole:
        return row.controlTitle;
    case PrimaryRole:
        return row.primary;
    case HintRole:
        return row.hint;
    case SwitchOnRole:
        return row.switchOn;
    case SwitchEnabledRole:
        return row.switchEnabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> WatchRows::roleNames() const
{
    return {
        {IconRole, "icon"},
        {TitleRole, "title"},
        {DetailRole, "detail"},
        {ControlRole, "control"},
        {ControlTitleRole, "controlTitle"},
        {PrimaryRole, "primary"},
        {HintRole, "hint"},
        {SwitchOnRole, "switchOn"},
        {SwitchEnabledRole, "switchEnabled"},
    };
}

WatchFacts WatchRows::facts() const
{
    WatchFacts facts;
    facts.admin = m_admin;
    facts.notifications = m_notifications;
    facts.login = m_login;
    facts.installed = m_services.installed;
    // With no network watch the state reads Unavailable, which disables the network row's switch.
    facts.network = m_services.network ? m_services.network->state() : NetworkWatch::State::Unavailable;
    return facts;
}

WatchRowContent WatchRows::content(int row) const
{
    // An out-of-range row gives default content with a tag control, so activate and toggle do
    // nothing for it.
    if (row < 0 || row >= m_items.size())
        return {};
    return watchRowContent(m_items.at(row), facts());
}

void WatchRows::refresh()
{
    // The login status is read at once, while the notification status arrives later through the
    // callback.
    setLogin(m_services.loginItem.status());
    // The QPointer lets the callback see whether the rows were destroyed before it ran, and skip
    // the update if so.
    QPointer<WatchRows> self(this);
    m_services.notifications.authorization([self](NotificationAuthorization status) {
        if (self)
            self->setNotifications(status);
    });
}

void WatchRows::activate(int row)
{
    // The action follows what the row shows now, so a press on a row whose control has since
    // changed does what its current control does.
    switch (content(row).control) {
    case WatchControl::turnOnNotifications: {
        QPointer<WatchRows> self(this);
        // An error is logged, and the status is read again in either case; the row changes only if
        // the new status differs.
        m_services.notifications.requestAuthorization([self](const QString &error) {
            if (!error.isEmpty())
                qCCritical(lcNotify, "Notifications: %s", qUtf8Printable(error));
            if (self)
                self->refresh();
        });
        break;
    }
    case WatchControl::openNotificationSettings:
        // When settingsURL gives no URL, nothing opens.
        if (const std::optional<QUrl> url = Notifier::settingsURL(QString::fromLatin1(kivimo::LogSubsystem)))
            m_services.workspace.openUrl(*url);
        break;
    case WatchControl::openNetworkSettings:
        openNetworkSettings();
        break;
    case WatchControl::stateTag:
    case WatchControl::networkSwitch:
    case WatchControl::loginSwitch:
        break;
    }
}

void WatchRows::toggle(int row, bool on)
{
    const WatchRowContent shown = content(row);
    // A disabled switch is ignored, for example the network switch while Unavailable or the login
    // switch when not installed.
    if (!shown.switchEnabled)
        return;
    // Only the two switch controls act; any other control on the row does nothing here.
    if (shown.control == WatchControl::networkSwitch)
        setNetworkWatch(on);
    else if (shown.control == WatchControl::loginSwitch)
        setStartAtLogin(on);
}

void WatchRows::setNetworkWatch(bool on)
{
    if (m_services.network) {
        if (on)
            m_services.network->turnOn();
        else
            m_services.network->turnOff();
    }
    // refresh re-reads the login and notification statuses; the network row itself updates through
    // stateChanged.
    refresh();
}

void WatchRows::setStartAtLogin(bool on)
{
    // A failure is logged by the login item; the switch then shows what the
    // item really is.
    if (on)
        m_services.loginItem.registerItem();
    else
        m_services.loginItem.unregisterItem();
    refresh();
}

bool WatchRows::networkIsOn() const
{
    return m_services.network && m_services.network->state() == NetworkWatch::State::On;
}

void WatchRows::openNetworkSettings()
{
    if (m_services.network)
        m_services.network->openApprovalSettings();
}

void WatchRows::setNotifications(NotificationAuthorization status)
{
    // Equal statuses emit nothing, so a refresh that finds no change redraws no row.
    if (m_notifications == status)
        return;
    m_notifications = status;
    itemChanged(WatchItem::notifications);
}

void WatchRows::setLogin(LoginItemStatus status)
{
    if (m_login == status)
        return;
    m_login = status;
    itemChanged(WatchItem::login);
}

void WatchRows::itemChanged(WatchItem item)
{
    // The row is found by item. An item this list does not hold is ignored, as with the sensors
    // row in the welcome window for an admin.
    const qsizetype row = m_items.indexOf(item);
    if (row < 0)
        return;
    // The change covers one row and all of its roles.
    emit dataChanged(index(int(row)), index(int(row)));
}
