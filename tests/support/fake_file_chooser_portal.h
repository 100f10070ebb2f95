// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The desktop portal's file chooser (org.freedesktop.portal.FileChooser):
// keeps each SaveFile asked of it, names its request as the portal does, and
// answers on the request when the test says so, or refuses the call as a
// portal without a file chooser does.
class FakeFileChooserPortal final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    struct Asked
    {
        QString parentWindow;
        QString title;
        QString currentName;
        QByteArray currentFolder;
        QString filtersSignature;
        bool modal = false;
        QString requestPath;
    };

    // Owns the portal's name on bus; false from registered() when it could not.
    explicit FakeFileChooserPortal(QDBusConnection bus);
    ~FakeFileChooserPortal() override;

    bool registered() const { return m_registered; }
    void setRefuses(bool refuses) { m_refuses = refuses; }
    const QList<Asked> &asked() const { return m_asked; }

    // Answers the newest request: 0 with the files, 1 cancelled, 2 failed.
    void respond(uint response, const QStringList &uris = {});

public slots:
    QDBusObjectPath SaveFile(const QString &parentWindow, const QString &title, const QVariantMap &options);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_refuses = false;
    QList<Asked> m_asked;
};
