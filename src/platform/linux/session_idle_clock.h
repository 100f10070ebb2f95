// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QElapsedTimer>

#include "platform/clock.h"
#include "platform/idle_clock.h"
#include "platform/linux/x11_idle_time.h"

// The session's input idle time from the first service that answers, in this
// order: the X server's screen-saver extension, GNOME's Mutter idle monitor,
// the freedesktop screen saver (KDE), and the login manager's idle hint. The
// choice is kept while it answers; when it stops, the next reading looks again.
class SessionIdleClock final : public IdleClock
{
public:
    enum class Source {
        none,
        x11,
        mutter,
        screenSaver,
        login1,
    };

    // A bus call waits at most this long: a tick must not hang on a bus.
    static constexpr int CallTimeoutMs = 250;
    // When nothing answered, the services are asked again only this much later.
    static constexpr qint64 RetryAfterMs = 60'000;

    SessionIdleClock(const Clock &clock, QDBusConnection sessionBus, QDBusConnection systemBus, QString display);

    double secondsSinceInput() override;
    Source source() const { return m_source; }

private:
    std::optional<double> read(Source source);
    std::optional<double> fromX11();
    std::optional<double> fromMutter();
    std::optional<double> fromScreenSaver();
    std::optional<double> fromLogin1();

    const Clock &m_clock;
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    QString m_display;
    std::unique_ptr<X11IdleTime> m_x11;
    Source m_source = Source::none;
    bool m_toldUnavailable = false;
    QElapsedTimer m_sinceNoAnswer;
};
