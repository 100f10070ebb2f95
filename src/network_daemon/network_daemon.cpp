// SPDX-License-Identifier: MIT
#include "network_daemon/network_daemon.h"

#include <QCoreApplication>
#include <QDir>

#include "link/identity_note.h"
#include "network_daemon/process/login_defs.h"

namespace {

QString stateDirectory()
{
    QString directory = qEnvironmentVariable("KIVIMO_STATE_DIR");
    if (directory.isEmpty())
        directory = QString::fromLatin1(HandedOverState::DefaultDirectory);
    return directory;
}

QString socketDirectory()
{
    QString directory = qEnvironmentVariable("KIVIMO_RUN_DIR");
    if (directory.isEmpty())
        directory = QString::fromLatin1(UsageService::DefaultSocketDirectory);
    return directory;
}

} // namespace

NetworkDaemon::NetworkDaemon()
    : m_source(m_kernelSource, m_diagnosticsSource)
    , m_counter(
          Counter::systemClock, QTimeZone::systemTimeZone(),
          [this](quint32 pid, quint32 version, int &error) { return m_kernelSource.programPath(pid, version, error); },
          readFirstRegularUid())
    , m_provider(m_counter, m_source)
    , m_handedOver(m_counter, m_kernelSource, stateDirectory())
{
}

std::optional<QString> NetworkDaemon::start(const SourcesStarted &sourcesStarted)
{
    // The counts the last run left untaken, and where its open sockets
    // stood, before anything is counted.
    m_handedOver.restore();
    if (std::optional<QString> error = m_provider.startFilter())
        return error;
    sourcesStarted(m_source.running() == &m_kernelSource);

    const std::optional<Identity> identity = readIdentityNote(QStringLiteral("/proc/self/exe"));
    const QString bundleIdentifier = identity ? identity->identifier : QString();
    m_service = std::make_unique<UsageService>(m_counter, teamIdentifier(), bundleIdentifier, socketDirectory());
    // The install layout: <root>/lib/kivimo/kivimo-network and <root>/share/kivimo/.
    const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    m_service->start(root.filePath(QStringLiteral("share/kivimo/network/Info.plist")));
    // A daemon without its socket serves nobody; ending lets the service
    // manager see the failure and start it again (start said why).
    if (!m_service->isListening()) {
        m_provider.stopFilter();
        return QStringLiteral("the usage service is not listening");
    }

    // What a take handed over must not come back after a kill: written at
    // once. A take that handed nothing over (a peer asking again and again)
    // writes nothing, and new counts to take come at most once a scan.
    QObject::connect(m_service.get(), &UsageService::taken, &m_keeping, [this] { m_handedOver.saveIfTaken(); });
    QObject::connect(&m_keeping, &QTimer::timeout, &m_keeping, [this] { m_handedOver.saveIfChanged(); });
    m_keeping.start(EbpfFlowSource::DefaultScanIntervalMilliseconds);
    return std::nullopt;
}

void NetworkDaemon::stop()
{
    if (m_source.running() == &m_kernelSource)
        m_kernelSource.poll();
    else if (m_source.running() == &m_diagnosticsSource)
        m_diagnosticsSource.poll();
    m_provider.stopFilter();
    m_handedOver.save();
}
