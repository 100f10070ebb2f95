// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QtGlobal>

// The server name (SNI) of a TLS ClientHello at the start of a connection's
// first bytes, lower-case. Nothing for anything but a whole, well-formed
// ClientHello with a host name in it (never an address).
std::optional<QString> clientHelloServerName(const char *data, qsizetype size);
