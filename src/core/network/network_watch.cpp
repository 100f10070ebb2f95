// SPDX-License-Identifier: MIT
#include "core/network/network_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include "link/requirement.h"
#include "link/service_name.h"
#include "platform/log.h"
#include "platform/workspace.h"

// Drives the network filter extension and reads its usage counts. The state moves between
// Unavailable, Off, Waiting and On, driven by the filter preferences and the activation callbacks.
// turnOn activates the extension and then enables and saves the filter; turnOff disables the
// filter and reads the state back. Each asynchronous callback holds a QPointer and does nothing
// once the watch is gone. Usage is taken over one connection made on first need, and each answer
// is queued and handed on from the event loop, or at once by waitForAnswers at stop.
const QString NetworkWatch::extensionID = QString::fromLatin1(kivimo::LogSubsystem) + QStringLiteral(".network");
const QString NetworkWatch::approvalSettingsURL =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security");

NetworkWatch::NetworkWatch(Services services, Setup setup, QObject *parent)
    : UsagePull(parent)
    , m_filter(services.filter)
    , m_activation(services.activation)
    , m_connector(services.connector)
    , m_workspace(services.workspace)
    , m_setup(std::move(setup))
    , m_machServiceName(machServiceName(m_setup.extensionInfoPlist))
{
}

NetworkWatch::~NetworkWatch()
{
    // A closing connection answers its waiting takes; they must find the
    // watch whole.
    m_connection.reset();
}

bool NetworkWatch::isRunnable() const
{
    // The watch is runnable only with a team, a service name from the extension's Info.plist, an
    // install prefix, and the executable inside that prefix.
    if (!m_setup.team || m_setup.team->isEmpty() || !m_machServiceName || m_setup.installPrefix.isEmpty())
        return false;
    const QString prefix = QDir::cleanPath(m_setup.installPrefix);
    const QString executable = QDir::cleanPath(m_setup.executablePath);
    // The added slash keeps a sibling such as /ApplicationsOld from matching /Applications; a
    // prefix of / is used as it is.
    return executable.startsWith(prefix == u"/" ? prefix : prefix + u'/');
}

void NetworkWatch::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void NetworkWatch::start()
{
    if (!isRunnable()) {
        setState(State::Unavailable);
        qCInfo(lcNetwork, "Network watch unavailable: the extension installs from /Applications, signed by a team");
        return;
    }
    // The signal is connected only once, however often start runs.
    if (!m_started) {
        m_started = true;
        connect(&m_filter, &FilterManager::configurationChanged, this, [this] { refresh(false); });
    }
    refresh(true);
}

void NetworkWatch::refresh(bool activate)
{
    QPointer<NetworkWatch> self(this);
    // Loading finishes later, so the callback first checks that the watch still exists.
    m_filter.loadFromPreferences([self, activate](const std::optional<QString> &error) {
        if (self)
            self->preferencesLoaded(error, activate);
    });
}

void NetworkWatch::preferencesLoaded(const std::optional<QString> &loadError, bool activate)
{
    if (loadError)
        qCCritical(lcNetwork, "Can't load the filter settings: %s", qUtf8Printable(*loadError));
    // Once Unavailable, no callback here changes the state.
    if (m_state == State::Unavailable)
        return;
    // While Waiting for approval, a disabled filter leaves the state alone; an enabled filter, or
    // any other state, takes On or Off from the filter.
    if (m_state != State::Waiting || m_filter.isEnabled())
        setState(m_filter.isEnabled() ? State::On : State::Off);
    // At every launch where a filter configuration exists the extension is
    // activated again, so an updated app brings its updated extension.
    if (activate && m_filter.hasProviderConfiguration())
        m_activation.submitActivation(extensionID, activationCallbacks());
}

ExtensionActivation::Callbacks NetworkWatch::activationCallbacks()
{
    QPointer<NetworkWatch> self(this);
    ExtensionActivation::Callbacks callbacks;
    callbacks.actionForReplacingExtension = [self] {
        // With the watch gone, the callback still answers Replace.
        return self ? self->actionForReplacingExtension() : ExtensionActivation::ReplacementAction::Replace;
    };
    callbacks.needsUserApproval = [self] {
        if (self)
            self->requestNeedsUserApproval();
    };
    callbacks.didFinish = [self] {
        if (self)
            self->requestDidFinish();
    };
    callbacks.didFail = [self](const QString &error) {
        if (self)
            self->requestDidFail(error);
    };
    return callbacks;
}

void NetworkWatch::turnOn()
{
    if (m_state == State::Unavailable)
        return;
    // Marks this activation as the user's, the only kind that requestDidFinish acts on.
    m_turningOn = true;
    m_activation.submitActivation(extensionID, activationCallbacks());
}

ExtensionActivation::ReplacementAction NetworkWatch::actionForReplacingExtension() const
{
    // The extension inside the app always wins over an installed one.
    return ExtensionActivation::ReplacementAction::Replace;
}

void NetworkWatch::requestNeedsUserApproval()
{
    qCInfo(lcNetwork, "Network extension waiting for approval in System Settings");
    if (m_state != State::Unavailable)
        setState(State::Waiting);
}

void NetworkWatch::requestDidFinish()
{
    // The activation submitted at launch only refreshes the extension; only
    // the user's request turns the filter on.
    if (!m_turningOn)
        return;
    m_turningOn = false;
    QPointer<NetworkWatch> self(this);
    // Preferences are loaded again before configuring, so the save builds on the current
    // configuration.
    m_filter.loadFromPreferences([self](const std::optional<QString> &error) {
        if (self)
            self->configureFilter(error);
    });
}

void NetworkWatch::requestDidFail(const QString &error)
{
    qCCritical(lcNetwork, "Network extension not installed: %s", qUtf8Printable(error));
    m_turningOn = false;
    if (m_state != State::Unavailable)
        setState(State::Off);
}

void NetworkWatch::configureFilter(const std::optional<QString> &loadError)
{
    // Saving what did not load would write an empty configuration over the
    // user's real one.
    if (loadError) {
        qCCritical(lcNetwork, "Can't load the filter settings: %s", qUtf8Printable(*loadError));
        return;
    }
    // An existing provider configuration is kept; only a missing one is set.
    if (!m_filter.hasProviderConfiguration())
        m_filter.setProviderConfiguration(QStringLiteral("Kivimo"));
    m_filter.setEnabled(true);
    QPointer<NetworkWatch> self(this);
    m_filter.saveToPreferences([self](const std::optional<QString> &error) {
        if (error)
            qCCritical(lcNetwork, "Can't turn the filter on: %s", qUtf8Printable(*error));
        if (self && self->m_state != State::Unavailable)
            self->setState(error ? State::Off : State::On);
    });
}

void NetworkWatch::turnOff()
{
    QPointer<NetworkWatch> self(this);
    m_filter.loadFromPreferences([self](const std::optional<QString> &error) {
        if (self)
            self->disableFilter(error);
    });
}

void NetworkWatch::disableFilter(const std::optional<QString> &loadError)
{
    if (loadError) {
        qCCritical(lcNetwork, "Can't load the filter settings: %s", qUtf8Printable(*loadError));
        return;
    }
    m_filter.setEnabled(false);
    QPointer<NetworkWatch> self(this);
    m_filter.saveToPreferences([self](const std::optional<QString> &error) {
        if (error)
            qCCritical(lcNetwork, "Can't turn the filter off: %s", qUtf8Printable(*error));
        // Rather than assuming Off, the state is read back from the saved preferences.
        if (self)
            self->refresh(false);
    });
}

void NetworkWatch::openApprovalSettings()
{
    const QUrl url(approvalSettingsURL);
    // An invalid URL opens nothing.
    if (url.isValid())
        m_workspace.openUrl(url);
}

UsageConnection *NetworkWatch::makeConnection()
{
    // These are the same checks as isRunnable, without the install location.
    if (!m_setup.team || m_setup.team->isEmpty() || !m_machServiceName)
        return nullptr;
    std::unique_ptr<UsageConnection> connection =
        m_connector.connectToService(*m_machServiceName, requirementText(extensionID, *m_setup.team));
    if (!connection)
        return nullptr;
    UsageConnection *made = connection.get();
    // The connection is queued, so the handler runs after the signal returns. Only the current
    // connection is released, and deleteLater removes it once its own call has unwound.
    connect(
        made, &UsageConnection::invalidated, this,
        [this, made] {
            // The connection may still be inside its own signal: let it go later.
            if (m_connection.get() == made)
                m_connection.release()->deleteLater();
        },
        Qt::QueuedConnection);
    m_connection = std::move(connection);
    return made;
}

void NetworkWatch::pull(MacContext context, Date awaySince)
{
    QPointer<NetworkWatch> self(this);
    const bool asked = takeUsage([self, context, awaySince](const std::optional<QList<NetUsage>> &records) {
        if (self)
            emit self->usageArrived(records, context, awaySince);
    });
    // A refused take answers at once with no records, so each pull gets exactly one usageArrived.
    if (!asked)
        emit usageArrived(std::nullopt, context, awaySince);
}

bool NetworkWatch::takeUsage(UsageCompletion completion)
{
    if (m_state == State::Unavailable)
        return false;
    UsageConnection *connection = m_connection ? m_connection.get() : makeConnection();
    if (!connection)
        return false;
    // Each take stays pending until handOnAnswers passes its answer on.
    ++m_pendingAnswers;
    QPointer<NetworkWatch> self(this);
    // Exactly one of the two runs; each hands the answer on by itself.
    auto shared = std::make_shared<UsageCompletion>(std::move(completion));
    connection->takeUsage(
        [self, shared](const QByteArray &data) {
            if (self)
                self->decodeUsage(data, *shared);
        },
        [self, shared] {
            if (self)
                self->deliverNoUsage(*shared);
        });
    return true;
}

void NetworkWatch::deliverNoUsage(UsageCompletion completion)
{
    deliver(std::move(completion), std::nullopt);
}

void NetworkWatch::decodeUsage(const QByteArray &data, UsageCompletion completion)
{
    deliver(std::move(completion), ::decodeUsage(data));
}

void NetworkWatch::deliver(UsageCompletion completion, std::optional<QList<NetUsage>> records)
{
    // Handed on later, never inside the connection's own call; a wait at
    // stop hands them on as soon as they are in.
    m_answers.append(Answer{std::move(completion), std::move(records)});
    // Only the first queued answer schedules a drain, and that one drain hands on everything
    // queued by then.
    if (m_answers.size() == 1)
        QMetaObject::invokeMethod(this, &NetworkWatch::handOnAnswers, Qt::QueuedConnection);
}

void NetworkWatch::handOnAnswers()
{
    while (!m_answers.isEmpty()) {
        const Answer answer = m_answers.takeFirst();
        // The count never goes below zero.
        if (m_pendingAnswers > 0)
            --m_pendingAnswers;
        if (answer.completion)
            answer.completion(answer.records);
    }
}

void NetworkWatch::waitForAnswers(std::chrono::milliseconds timeout)
{
    if (m_pendingAnswers == 0)
        return;
    if (m_connection)
        m_connection->waitForReplies(timeout);
    // Answers are drained here at once rather than on a later event-loop turn, so stop receives
    // them before it returns.
    handOnAnswers();
}
