// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

// One picture of an item as the protocol carries it: ARGB32 pixels in
// network byte order.
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(StatusNotifierPixmap)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

// The pixmaps of icon at every size it holds, as the protocol carries them.
StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon);

class StatusNotifierItem;

// The org.kde.StatusNotifierItem object a panel's host reads and calls.
class StatusNotifierItemAdaptor final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem &item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const;
    QString iconName() const;
    StatusNotifierPixmaps iconPixmap() const;
    QString empty() const { return {}; }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    // The exported menu hosts draw themselves; without one they ask for ContextMenu.
    QDBusObjectPath menu() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int, const QString &) {}

signals:
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem &m_item;
};

// The app's item in any tray that speaks StatusNotifierItem. Registers with
// the panel's StatusNotifierWatcher whenever one is on the session bus, at
// the start or later, and again after it comes back. Every call on the bus is
// asynchronous.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT

public:
    static constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char WatcherPath[] = "/StatusNotifierWatcher";
    static constexpr char ItemPath[] = "/StatusNotifierItem";

    StatusNotifierItem(const QDBusConnection &bus, const QString &id, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and starts looking for a watcher.
    void start();
    // Whether a watcher has taken the item.
    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }

    // iconName: a name of the icon theme for hosts that draw it themselves;
    // pixmaps: what the others draw as they are.
    void setIcon(const QString &iconName, const QIcon &pixmaps);
    void setToolTip(const QString &text);
    // Where hosts look for iconName besides their own theme.
    void setIconThemePath(const QString &path) { m_iconThemePath = path; }
    // The object path of the item's com.canonical.dbusmenu on the same
    // connection; set before start(), as hosts read it once.
    void setMenuPath(const QString &path) { m_menuPath = path; }

    QString id() const { return m_id; }
    QString iconName() const { return m_iconName; }
    const StatusNotifierPixmaps &pixmaps() const { return m_pixmaps; }
    QString toolTip() const { return m_toolTip; }
    QString iconThemePath() const { return m_iconThemePath; }
    QString menuPath() const { return m_menuPath; }

signals:
    void registeredChanged(bool registered);
    // A click on the item; a null point when the host did not say where.
    void activated(const QPoint &at);
    void contextMenuRequested(const QPoint &at);

private:
    friend class StatusNotifierItemAdaptor;

    void registerWithWatcher();
    void setRegistered(bool registered);

    QDBusConnection m_bus;
    QString m_id;
    QString m_serviceName;
    StatusNotifierItemAdaptor m_adaptor;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_started = false;
    bool m_registered = false;
    // Bumped when the watcher leaves: answers to older registrations are stale.
    int m_generation = 0;
    QString m_iconName;
    StatusNotifierPixmaps m_pixmaps;
    QString m_toolTip;
    QString m_iconThemePath;
    QString m_menuPath;
};
