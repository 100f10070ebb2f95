// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// Where the app finds the daemon: both read the name of its socket from the
// daemon's own Info.plist, the XML property list the installer puts in
// share/kivimo/network/. Only that one key is read, without a property-list
// library, so the root daemon links none.

// The text "NEMachServiceName" inside the "NetworkExtension" dictionary of
// the top-level dictionary of the XML property list in bytes, a later key
// replacing an earlier one of the same name. None when that value is missing
// or not a text, and for a list the strict reading of xml_plist.h refuses,
// the binary form included.
std::optional<QString> parseMachServiceName(const QByteArray &bytes);

// The same for the file at path; none when it can't be read.
std::optional<QString> machServiceName(const QString &infoPlistPath);
