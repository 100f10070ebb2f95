// SPDX-License-Identifier: MIT
#include "platform/linux/session_idle_clock.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include "platform/log.h"

namespace {

std::optional<QVariant> firstAnswer(QDBusConnection &bus, const QDBusMessage &call)
{
    if (!bus.isConnected())
        return std::nullopt;
    // Blocks for at most CallTimeoutMs; an error reply or a timeout comes back as an error
    // message, so it gives no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, SessionIdleClock::CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

std::optional<QVariant> property(QDBusConnection &bus, const QString &service, const QString &path,
                                 const QString &interface, const QString &name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"));
    call << interface << name;
    const std::optional<QVariant> answer = firstAnswer(bus, call);
    if (!answer)
        return std::nullopt;
    // Properties.Get wraps the value in a variant, and this unwraps it; an answer of another type
    // gives an invalid QVariant, which the callers' type checks reject.
    return qvariant_cast<QDBusVariant>(*answer).variant();
}

// A count of milliseconds as D-Bus gives it: an unsigned integer.
std::optional<double> milliseconds(const std::optional<QVariant> &value)
{
    if (!value)
        return std::nullopt;
    // Only unsigned answers count; a signed or other type means no reading. Example: 90500 ms
    // gives 90.5 s.
    switch (value->typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<double>(value->toULongLong()) / 1000.0;
    default:
        return std::nullopt;
    }
}

} // namespace

SessionIdleClock::SessionIdleClock(const Clock &clock, QDBusConnection sessionBus, QDBusConnection systemBus,
                                   QString display)
    : m_clock(clock)
    , m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus))
    , m_display(std::move(display))
{
}

double SessionIdleClock::secondsSinceInput()
{
    // A kept source is used until its first failed reading, which reports 0 (present); the next
    // call then searches again at once, since the retry timer was cleared when the source was
    // found.
    if (m_source != Source::none) {
        if (const std::optional<double> seconds = read(m_source))
            return *seconds;
        m_source = Source::none;
        return 0;
    }
    // After a search found nothing, each call answers 0 without the blocking bus calls until
    // RetryAfterMs has passed.
    if (m_sinceNoAnswer.isValid() && !m_sinceNoAnswer.hasExpired(RetryAfterMs))
        return 0;
    for (const Source source : {Source::x11, Source::mutter, Source::screenSaver, Source::login1}) {
        if (const std::optional<double> seconds = read(source)) {
            // Finding a source re-arms the log note, so a later run of failures is reported again.
            m_source = source;
            m_toldUnavailable = false;
            m_sinceNoAnswer.invalidate();
            return *seconds;
        }
    }
    // Logged once per run of failed searches, not at every retry.
    if (!m_toldUnavailable)
        qCInfo(lcMonitor, "Input idle time unavailable: the user counts as present");
    m_toldUnavailable = true;
    m_sinceNoAnswer.start();
    return 0;
}

std::optional<double> SessionIdleClock::read(Source source)
{
    std::optional<double> seconds;
    switch (source) {
    case Source::x11:
        seconds = fromX11();
        break;
    case Source::mutter:
        seconds = fromMutter();
        break;
    case Source::screenSaver:
        seconds = fromScreenSaver();
        break;
    case Source::login1:
        seconds = fromLogin1();
        break;
    case Source::none:
        break;
    }
    // Nothing sensible is negative, and nothing sensible is not a number.
    if (seconds && !(*seconds >= 0))
        return std::nullopt;
    return seconds;
}

std::optional<double> SessionIdleClock::fromX11()
{
    // The X connection is opened on first use and kept between readings; an empty display name
    // never opens one.
    if (!m_x11)
        m_x11 = X11IdleTime::open(m_display);
    if (!m_x11)
        return std::nullopt;
    const std::optional<double> seconds = m_x11->seconds();
    // A failed reading drops the connection, so the next try opens a fresh one instead of reusing
    // a broken one.
    if (!seconds)
        m_x11.reset();
    return seconds;
}

std::optional<double> SessionIdleClock::fromMutter()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    return milliseconds(firstAnswer(m_sessionBus, call));
}

std::optional<double> SessionIdleClock::fromScreenSaver()
{
    // KDE answers in milliseconds, as Mutter does.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
    return milliseconds(firstAnswer(m_sessionBus, call));
}

std::optional<double> SessionIdleClock::fromLogin1()
{
    const QString service = QStringLiteral("org.freedesktop.login1");
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
    // IdleHint must be a boolean; false means the session is active, which reads as 0 seconds
    // idle.
    const std::optional<QVariant> idle = property(m_systemBus, service, path, interface, QStringLiteral("IdleHint"));
    if (!idle || idle->typeId() != QMetaType::Bool)
        return std::nullopt;
    if (!idle->toBool())
        return 0.0;
    // Microseconds since 1970 at which the session went idle.
    const std::optional<QVariant> since =
        property(m_systemBus, service, path, interface, QStringLiteral("IdleSinceHint"));
    if (!since || since->typeId() != QMetaType::ULongLong)
        return std::nullopt;
    // The hint is turned into seconds and subtracted from m_clock.now(): now 1000.0 and a hint of
    // 940,000,000 give 60 s; a negative result is clamped to 0.
    return std::max(0.0, m_clock.now() - static_cast<double>(since->toULongLong()) / 1e6);
}
