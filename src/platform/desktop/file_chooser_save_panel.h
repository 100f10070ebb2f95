// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QVariantMap>

#include "platform/save_panel.h"

// The desktop's own save dialog through the portal's FileChooser on the
// session bus, asked asynchronously: the call returns a request object at
// once, and the dialog's answer comes later as that request's Response.
// Where no portal answers (none runs, or it has no file chooser), Qt's own
// file dialog opens instead, window-modal and never blocking.
class FileChooserSavePanel final : public SavePanel
{
    Q_OBJECT

public:
    explicit FileChooserSavePanel(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FileChooserSavePanel() override;

    void ask(const QString &title, const QString &suggestedName, const QString &folder) override;

    // For tests: Qt's own dialog (a QFileDialog) while it is open.
    QObject *fallbackDialog() const { return m_dialog.data(); }

private slots:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    struct Ask
    {
        QString title;
        QString suggestedName;
        QString folder;
    };

    void listen(const QString &requestPath);
    void forget();
    void openFallback(const Ask &ask);

    QDBusConnection m_bus;
    // The request whose answer is awaited; empty when none is.
    QString m_requestPath;
    quint64 m_serial = 0;
    quint64 m_tokens = 0;
    QPointer<QObject> m_dialog;
};
