// SPDX-License-Identifier: MIT
// The composition root of the tray app: picks the Linux implementations of the
// platform seams and wires them into the core.
#include <memory>

#include <QCoreApplication>

#include "core/store.h"
#include "platform/linux/settings_defaults.h"
#include "platform/linux/termination_signals.h"
#include "platform/log.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kivimo"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivimo"));

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    SettingsDefaults defaults;
    // Without a store the app still runs; nothing is then recorded.
    const std::unique_ptr<Store> store = Store::open(Store::location());

    return QCoreApplication::exec();
}
