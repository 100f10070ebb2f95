// SPDX-License-Identifier: MIT
#include "support/private_bus.h"

#include <QFile>

#include "support/event_loop.h"

PrivateBus::PrivateBus(Kind kind)
    : m_variable(kind == Kind::system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS")
    , m_previousAddress(qgetenv(m_variable))
{
    ensureCoreApplication();
    // The config file sits in the private temporary folder. If it cannot be written, the
    // constructor returns with m_address empty, so isRunning() is false and the bus variable keeps
    // its old value.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // %1 is the folder the daemon makes its listening socket in, and %2 picks the bus type. The
    // policy lets any connection own any name and send to any destination.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>%2</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(m_dir.path(), kind == Kind::system ? QStringLiteral("system") : QStringLiteral("session"))
                   .toUtf8());
    file.close();

    // --nofork keeps the daemon as this child, so the destructor can end it. --print-address=1
    // writes its address to standard output, which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray line;
    // Reads until a whole line has arrived, since the address may come in pieces. Each wait lasts
    // up to 5 s, and when output stops without a newline the loop keeps what it has.
    while (!line.endsWith('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    // Only a daemon that printed an address takes over the environment variable.
    if (!m_address.isEmpty())
        qputenv(m_variable, m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    // Connections opened through connect() are closed before the daemon goes away.
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    // A null saved value means the variable was unset before, so it is removed rather than set to
    // an empty value.
    if (m_previousAddress.isNull())
        qunsetenv(m_variable);
    else
        qputenv(m_variable, m_previousAddress);
}

QDBusConnection PrivateBus::connect(const QString &connectionName)
{
    // The name is recorded so the destructor can disconnect it.
    m_connections << connectionName;
    return QDBusConnection::connectToBus(m_address, connectionName);
}
