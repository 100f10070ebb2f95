// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/login_item.h"

// The login item as an XDG autostart entry, io.kivimo.Kivimo.desktop in the
// autostart folder of the user's configuration ($XDG_CONFIG_HOME, else
// ~/.config). Desktops start what that folder lists at login, unless the
// entry is marked Hidden.
class XdgAutostartLoginItem final : public LoginItem
{
public:
    static constexpr char EntryName[] = "io.kivimo.Kivimo.desktop";

    // program: the installed kivimo that the entry starts.
    explicit XdgAutostartLoginItem(QString program);

    LoginItemStatus status() const override;
    bool registerItem() override;
    bool unregisterItem() override;

    // Where the entry lives, read from the environment at each call.
    static QString entryPath();
    // The entry's text for program; empty when the path cannot be written
    // into an Exec line (it holds a control character).
    static QByteArray entryText(const QString &program);

private:
    QString m_program;
};
