// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QElapsedTimer>

#include "platform/clock.h"
#include "platform/idle_clock.h"
#include "platform/desktop/x11_idle_time.h"

// The session's input idle time from the first service that answers, in this
// order: the X server's screen-saver extension, GNOME's Mutter idle monitor,
// the freedesktop screen saver (KDE), and the login manager's idle hint. The
// choice is kept while it answers; when it stops, the next reading looks again.
// Only the X server is read in place (a local, quick read); a bus service is
// asked without waiting: a reading gives the last answer and asks again, so a
// slow or silent service never holds up the caller.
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

    // A bus service that takes longer than this counts as not answering.
    static constexpr int CallTimeoutMs = 250;
    // When nothing answered, the services are asked again only this much later.
    static constexpr qint64 RetryAfterMs = 60'000;

    SessionIdleClock(const Clock &clock, QDBusConnection sessionBus, QDBusConnection systemBus, QString display);
    ~SessionIdleClock() override;

    double secondsSinceInput() override;
    Source source() const { return m_source; }
    // Whether a bus service has been asked and has not answered yet.
    bool isAsking() const { return m_asking; }

private:
    using Reading = std::function<void(std::optional<double> seconds)>;

    void ask(Source source, Reading done);
    void askMutter(Reading done);
    void askScreenSaver(Reading done);
    void askLogin1(Reading done);
    // Asks source, then each one after it, until one answers.
    void lookFrom(Source source);
    void choose(Source source, double seconds);
    void giveUp();
    std::optional<double> fromX11();

    const Clock &m_clock;
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    QString m_display;
    std::unique_ptr<X11IdleTime> m_x11;
    // Receives the bus answers; gone with the clock, so no answer outlives it.
    std::unique_ptr<QObject> m_answers;
    Source m_source = Source::none;
    double m_lastSeconds = 0;
    bool m_asking = false;
    bool m_toldUnavailable = false;
    QElapsedTimer m_sinceNoAnswer;
};
