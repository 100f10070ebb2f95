// SPDX-License-Identifier: MIT
#include "platform/desktop/file_chooser_save_panel.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString FileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString Request = QStringLiteral("org.freedesktop.portal.Request");

// The portal's answers to a request.
constexpr uint ResponseSuccess = 0;
// Any other response code is reported as a failure in onResponse.
constexpr uint ResponseCancelled = 1;

// One rule of a portal file filter: 0 for a glob, 1 for a MIME type.
struct FilterRule
{
    uint kind = 0;
    QString pattern;
};

// A named group of rules, sent as the D-Bus struct (sa(us)).
struct FileFilter
{
    QString name;
    QList<FilterRule> rules;
};

} // namespace

// Q_DECLARE_METATYPE must be used outside any namespace, which is why the anonymous namespace is
// closed around it.
Q_DECLARE_METATYPE(FilterRule)
Q_DECLARE_METATYPE(FileFilter)

namespace {

// Each rule is written as a D-Bus struct of a uint and a string, (us), the shape the portal's
// filters option takes.
QDBusArgument &operator<<(QDBusArgument &argument, const FilterRule &rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FilterRule &rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FileFilter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FileFilter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

void registerFilterTypes()
{
    // The function-local static runs the registrations once per process, however many panels are
    // built. They rely on the streaming operators above being declared first.
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterRule>();
        qDBusRegisterMetaType<QList<FilterRule>>();
        qDBusRegisterMetaType<FileFilter>();
        qDBusRegisterMetaType<QList<FileFilter>>();
        return true;
    }();
    Q_UNUSED(registered)
}

// Comma-separated text only: by its MIME type, and by name for the
// choosers that match names.
FileFilter csvFilter()
{
    // Kind 1 matches the MIME type and kind 0 the glob.
    return FileFilter{QObject::tr("CSV files"),
                      {FilterRule{1, QStringLiteral("text/csv")}, FilterRule{0, QStringLiteral("*.csv")}}};
}

// "x11:<window id>" where the portal can put its dialog over ours; on
// Wayland a window is named only through an exported handle, and none
// leaves the dialog free-standing.
QString parentWindowId()
{
    // The focused window's id is used only on the X11 platform ("xcb"), written in hex; a winId of
    // 0x3a00007 gives "x11:3a00007".
    const QWindow *window = QGuiApplication::focusWindow();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

} // namespace

FileChooserSavePanel::FileChooserSavePanel(QDBusConnection bus, QObject *parent)
    : SavePanel(parent)
    , m_bus(std::move(bus))
{
    registerFilterTypes();
}

FileChooserSavePanel::~FileChooserSavePanel()
{
    forget();
}

void FileChooserSavePanel::ask(const QString &title, const QString &suggestedName, const QString &folder)
{
    // forget() drops the listener of any earlier request and closes an open fallback dialog, so
    // only one question is live at a time.
    forget();
    // The serial lets the reply handler ignore replies to calls that a later ask has replaced.
    const quint64 serial = ++m_serial;
    const Ask asked{title, suggestedName, folder};
    if (!m_bus.isConnected()) {
        openFallback(asked);
        return;
    }

    // Listening before asking: the answer may come before the call's reply.
    const QString token = QStringLiteral("kivimo%1").arg(++m_tokens);
    // The expected request path is built from the unique bus name without its leading ':' and with
    // dots as underscores. For example ":1.42" and token "kivimo3" give
    // ".../request/1_42/kivimo3".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listen(PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    // The portal takes current_folder as a byte string ending in a NUL byte.
    QByteArray startFolder = folder.toUtf8();
    startFolder.append('\0');
    const QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("modal"), true},
        {QStringLiteral("current_name"), suggestedName},
        {QStringLiteral("current_folder"), startFolder},
        {QStringLiteral("filters"), QVariant::fromValue(QList<FileFilter>{csvFilter()})},
        {QStringLiteral("current_filter"), QVariant::fromValue(csvFilter())},
    };
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, FileChooser, QStringLiteral("SaveFile"));
    // The arguments go in SaveFile's order: parent window, title, then options.
    call << parentWindowId() << title << options;
    // The watcher is parented to the panel so it can't outlive it; each finished call frees its
    // own watcher with deleteLater.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial, asked]() {
        watcher->deleteLater();
        // A reply to a call that a newer ask has replaced must not touch the newer request's
        // state.
        if (serial != m_serial)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            // No portal, or one without a file chooser: our own dialog.
            forget();
            openFallback(asked);
            return;
        }
        // Portals older than the handle token name their own request.
        const QString path = reply.value().path();
        // When the returned path differs from the one predicted from the token, the listener moves
        // to the returned path.
        if (path != m_requestPath) {
            forget();
            listen(path);
        }
    });
}

void FileChooserSavePanel::listen(const QString &requestPath)
{
    m_requestPath = requestPath;
    // Responses are matched by path and interface from any sender; onResponse checks the path
    // again.
    m_bus.connect(QString(), requestPath, Request, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void FileChooserSavePanel::forget()
{
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(QString(), m_requestPath, Request, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
        m_requestPath.clear();
    }
    // The dialog is disconnected first so that closing it, which rejects it, emits no cancel for a
    // question being replaced. WA_DeleteOnClose then frees it, and m_dialog becomes null.
    if (auto *dialog = qobject_cast<QFileDialog *>(m_dialog.data())) {
        dialog->disconnect(this);
        dialog->close();
    }
}

void FileChooserSavePanel::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    // Ignores a Response that arrives after the request was forgotten, or that belongs to another
    // path.
    if (m_requestPath.isEmpty() || message.path() != m_requestPath)
        return;
    // Forgetting before emitting lets a slot that calls ask again start from a clean state.
    forget();
    if (response == ResponseSuccess) {
        // Only the first URI is used. A success that carries no URIs counts as a cancel.
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        if (uris.isEmpty())
            emit cancelled();
        else
            emit chosen(QUrl(uris.first()));
    } else if (response == ResponseCancelled) {
        emit cancelled();
    } else {
        emit failed(tr("The save dialog closed before a file was chosen."));
    }
}

void FileChooserSavePanel::openFallback(const Ask &asked)
{
    // QFileDialog needs a widgets application; under a plain GUI or core application, only a
    // failure can be reported.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        emit failed(tr("No save dialog is available on this desktop."));
        return;
    }
    auto *dialog = new QFileDialog(nullptr, asked.title, asked.folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The desktop's own dialog was the portal's; this one is Qt's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("CSV files (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(asked.suggestedName);
    if (QWindow *parent = QGuiApplication::focusWindow()) {
        // Calling winId() creates the native window, so that windowHandle() is not null when the
        // transient parent is set.
        dialog->winId();
        dialog->windowHandle()->setTransientParent(parent);
        dialog->setWindowModality(Qt::WindowModal);
    }
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &file) { emit chosen(QUrl::fromLocalFile(file)); });
    connect(dialog, &QFileDialog::rejected, this, &SavePanel::cancelled);
    // m_dialog is how forget() finds this dialog to close it when a later ask or the destructor
    // comes.
    m_dialog = dialog;
    dialog->open();
}
