// SPDX-License-Identifier: MIT
#include "platform/desktop/session_idle_clock.h"

#include <QDBusMessage>
#include <QObject>

#include "platform/desktop/dbus_call.h"
#include "platform/log.h"

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Interface = QStringLiteral("org.freedesktop.login1.Manager");

// A count of milliseconds as D-Bus gives it: an unsigned integer.
std::optional<double> milliseconds(const QVariant &value)
{
    // Only unsigned answers are accepted; any other type counts as no answer. 1500 ms gives 1.5
    // seconds.
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<double>(value.toULongLong()) / 1000.0;
    default:
        return std::nullopt;
    }
}

std::optional<double> millisecondsAnswer(const dbus::Reply &reply)
{
    const QVariantList arguments = reply.arguments();
    if (arguments.isEmpty())
        return std::nullopt;
    return milliseconds(arguments.constFirst());
}

// Nothing sensible is negative, and nothing sensible is not a number.
std::optional<double> sensible(std::optional<double> seconds)
{
    // Written as not-at-least-zero so that NaN, for which every comparison is false, is rejected
    // along with negatives.
    if (seconds && !(*seconds >= 0))
        return std::nullopt;
    return seconds;
}

} // namespace

SessionIdleClock::SessionIdleClock(const Clock &clock, QDBusConnection sessionBus, QDBusConnection systemBus,
                                   QString display)
    : m_clock(clock)
    , m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus))
    , m_display(std::move(display))
    , m_answers(std::make_unique<QObject>())
{
}

SessionIdleClock::~SessionIdleClock() = default;

double SessionIdleClock::secondsSinceInput()
{
    // While a bus call is pending the last value is returned without asking again, so at most one
    // call is in flight.
    if (m_asking)
        return m_lastSeconds;
    // X is read in place; when the read fails, the source is dropped and 0 is reported, so the
    // next reading searches again.
    if (m_source == Source::x11) {
        if (const std::optional<double> seconds = sensible(fromX11()))
            return m_lastSeconds = *seconds;
        m_source = Source::none;
        return m_lastSeconds = 0;
    }
    if (m_source != Source::none) {
        const Source asked = m_source;
        // A bus source answers later: this reading returns the previous value, and the callback
        // stores the new one, ignoring it if the source has changed meanwhile.
        ask(asked, [this, asked](std::optional<double> seconds) {
            if (m_source != asked)
                return;
            if (seconds) {
                m_lastSeconds = *seconds;
            } else {
                m_source = Source::none;
                m_lastSeconds = 0;
            }
        });
        return m_lastSeconds;
    }
    // After every source failed, readings return 0 without asking anything until RetryAfterMs has
    // passed.
    if (m_sinceNoAnswer.isValid() && !m_sinceNoAnswer.hasExpired(RetryAfterMs))
        return 0;
    if (const std::optional<double> seconds = sensible(fromX11())) {
        choose(Source::x11, *seconds);
        return *seconds;
    }
    // Starts the chain of bus questions and returns at once with whatever value was last known.
    lookFrom(Source::mutter);
    return m_lastSeconds;
}

void SessionIdleClock::lookFrom(Source source)
{
    ask(source, [this, source](std::optional<double> seconds) {
        if (seconds)
            return choose(source, *seconds);
        // Each failure moves to the next service in order: Mutter, then the screen saver, then
        // login1, after which the search gives up.
        switch (source) {
        case Source::mutter:
            return lookFrom(Source::screenSaver);
        case Source::screenSaver:
            return lookFrom(Source::login1);
        case Source::none:
        case Source::x11:
        case Source::login1:
            return giveUp();
        }
    });
}

void SessionIdleClock::choose(Source source, double seconds)
{
    m_source = source;
    m_lastSeconds = seconds;
    // Clearing the flag lets a later total failure be logged again.
    m_toldUnavailable = false;
    m_sinceNoAnswer.invalidate();
}

void SessionIdleClock::giveUp()
{
    if (!m_toldUnavailable)
        qCInfo(lcMonitor, "Input idle time unavailable: the user counts as present");
    m_toldUnavailable = true;
    // Starts the wait before the services are asked again.
    m_sinceNoAnswer.start();
    m_lastSeconds = 0;
}

void SessionIdleClock::ask(Source source, Reading done)
{
    m_asking = true;
    // m_asking is cleared before done runs, since done may start the next question, which sets it
    // again; every answer is also passed through sensible.
    Reading answered = [this, done = std::move(done)](std::optional<double> seconds) {
        m_asking = false;
        done(sensible(seconds));
    };
    switch (source) {
    case Source::mutter:
        return askMutter(std::move(answered));
    case Source::screenSaver:
        return askScreenSaver(std::move(answered));
    case Source::login1:
        return askLogin1(std::move(answered));
    case Source::none:
    case Source::x11:
        break;
    }
    // Sources that are not bus services get an empty answer at once, within this call.
    answered(std::nullopt);
}

std::optional<double> SessionIdleClock::fromX11()
{
    // The display is opened lazily and again after any failed read.
    if (!m_x11)
        m_x11 = X11IdleTime::open(m_display);
    if (!m_x11)
        return std::nullopt;
    const std::optional<double> seconds = m_x11->seconds();
    // A failed read closes the display, so the next call tries to open it afresh.
    if (!seconds)
        m_x11.reset();
    return seconds;
}

void SessionIdleClock::askMutter(Reading done)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    dbus::call(
        m_sessionBus, call, m_answers.get(),
        [done = std::move(done)](const dbus::Reply &reply) { done(millisecondsAnswer(reply)); }, CallTimeoutMs);
}

void SessionIdleClock::askScreenSaver(Reading done)
{
    // KDE answers in milliseconds, as Mutter does.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
    dbus::call(
        m_sessionBus, call, m_answers.get(),
        [done = std::move(done)](const dbus::Reply &reply) { done(millisecondsAnswer(reply)); }, CallTimeoutMs);
}

void SessionIdleClock::askLogin1(Reading done)
{
    const QDBusMessage idleHint =
        dbus::propertyCall(Login1Service, Login1Path, Login1Interface, QStringLiteral("IdleHint"));
    dbus::call(
        m_systemBus, idleHint, m_answers.get(),
        [this, done = std::move(done)](const dbus::Reply &reply) {
            const QVariant idle = dbus::propertyValue(reply);
            // IdleHint must be a boolean; false means the session is not idle, giving 0 seconds
            // without asking when it went idle.
            if (idle.typeId() != QMetaType::Bool)
                return done(std::nullopt);
            if (!idle.toBool())
                return done(0.0);
            // Microseconds since 1970 at which the session went idle.
            const QDBusMessage idleSince =
                dbus::propertyCall(Login1Service, Login1Path, Login1Interface, QStringLiteral("IdleSinceHint"));
            dbus::call(
                m_systemBus, idleSince, m_answers.get(),
                [this, done](const dbus::Reply &reply) {
                    const QVariant since = dbus::propertyValue(reply);
                    if (since.typeId() != QMetaType::ULongLong)
                        return done(std::nullopt);
                    // With now at 1000 s and a hint of 990,000,000 µs, the session has been idle
                    // 10 s; a hint later than now is clamped to 0.
                    done(std::max(0.0, m_clock.now() - static_cast<double>(since.toULongLong()) / 1e6));
                },
                CallTimeoutMs);
        },
        CallTimeoutMs);
}
