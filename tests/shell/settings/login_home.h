// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QTemporaryDir>

// Points XDG_CONFIG_HOME at a fresh folder while it lives, so the login
// item's autostart entry lands there.
class LoginHome
{
public:
    LoginHome()
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    ~LoginHome()
    {
        if (m_previous.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_previous);
    }
    LoginHome(const LoginHome &) = delete;
    LoginHome &operator=(const LoginHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString autostart() const { return m_dir.filePath(QStringLiteral("autostart")); }
    QString entry() const { return m_dir.filePath(QStringLiteral("autostart/io.kivimo.Kivimo.desktop")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
