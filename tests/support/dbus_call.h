// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>

// Sends message and serves events until its answer comes, so services of the
// test on this thread can answer it; the reply, or nothing for an error or
// when no answer came in time.
std::optional<QDBusMessage> callServing(QDBusConnection &bus, const QDBusMessage &message);
