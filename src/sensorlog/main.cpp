// SPDX-License-Identifier: MIT
// kivimo-sensorlog: stands in for the system log tool's stream of the control
// centre's sensor-indicator messages, which a Linux desktop does not have.
// Prints one ndjson line at start and one whenever the set of programs using
// the microphone or a camera changes.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>

#include <QCoreApplication>

#include "platform/desktop/desktop_entry_workspace.h"
#include "platform/posix/termination_signals.h"
#include "platform/sensor_indicator_stream.h"
#include "sensorlog/attribution_line.h"
#include "sensorlog/sensor_attributions.h"

namespace {

QString rootFromEnvironment(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

void print(const QStringList &entries)
{
    const QByteArray line = attributionLine(entries);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // The reader waits for whole lines; a reader that went away ends us.
    if (std::fflush(stdout) != 0)
        QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Streaming outlives no reader: the app that started us takes us along.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!isStreamRequest(arguments)) {
        std::fprintf(stderr, "usage: kivimo-sensorlog stream --style ndjson --predicate '%s'\n",
                     QString::fromUtf16(SensorIndicatorPredicate).toUtf8().constData());
        return 2;
    }

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    // The trees read can be moved elsewhere, for tests over fixture trees.
    SensorAttributions attributions(rootFromEnvironment("KIVIMO_SENSORLOG_PROC", QStringLiteral("/proc")),
                                    rootFromEnvironment("KIVIMO_SENSORLOG_DEV", QStringLiteral("/dev")),
                                    DesktopEntryWorkspace::defaultDataDirs());
    QObject::connect(&attributions, &SensorAttributions::entriesChanged, &app,
                     [&attributions]() { print(attributions.entries()); });
    print(attributions.entries());
    return QCoreApplication::exec();
}
