// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>

#include "core/monitor/usage_pull.h"
#include "link/net_usage.h"
#include "platform/extension_activation.h"
#include "platform/filter_manager.h"
#include "platform/usage_connection.h"

class Workspace;

// The app's side of the network extension: activates it, turns its filter on
// and off, tells the views whether network watching works, and opens the
// checked connection over which the monitor pulls usage. Used on the event
// loop only.
class NetworkWatch final : public UsagePull
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State {
        Unavailable,
        Off,
        Waiting,
        On,
    };
    Q_ENUM(State)

    // What the watch knows about the running copy of the app.
    struct Setup
    {
        // The developer team of the running program; none when unsigned.
        std::optional<QString> team;
        // The running program and the prefix the app was configured to be
        // installed under; a copy elsewhere (a build tree, a download) has
        // no extension the system would run.
        QString executablePath;
        QString installPrefix;
        // The Info.plist of the installed extension.
        QString extensionInfoPlist;
    };

    struct Services
    {
        FilterManager &filter;
        ExtensionActivation &activation;
        UsageConnector &connector;
        Workspace &workspace;
    };

    // The records of one usage pull, or none when no usable answer came.
    using UsageCompletion = std::function<void(const std::optional<QList<NetUsage>> &records)>;

    static const QString extensionID;
    static const QString approvalSettingsURL;

    NetworkWatch(Services services, Setup setup, QObject *parent = nullptr);
    ~NetworkWatch() override;

    State state() const { return m_state; }
    std::optional<QString> team() const { return m_setup.team; }
    bool turningOn() const { return m_turningOn; }
    UsageConnection *connection() const { return m_connection.get(); }

    void start() override;
    bool isOn() const override { return m_state == State::On; }
    // Takes the usage; usageArrived follows, at once with no records when
    // there is nobody to ask.
    void pull(MacContext context, Date awaySince) override;
    void refresh(bool activate);
    void turnOn();
    // Loads the filter's preferences, then turns the filter off.
    void turnOff();
    void openApprovalSettings();

    // The steps behind the ones above; each takes the error of the load that
    // preceded it.
    void preferencesLoaded(const std::optional<QString> &loadError, bool activate);
    void configureFilter(const std::optional<QString> &loadError);
    void disableFilter(const std::optional<QString> &loadError);

    // Answers of the activation request.
    ExtensionActivation::ReplacementAction actionForReplacingExtension() const;
    void requestNeedsUserApproval();
    void requestDidFinish();
    void requestDidFail(const QString &error);

    UsageConnection *makeConnection();
    // Asks the extension for its counts; completion runs later on the event
    // loop, with the records or none. False when there is no connection to
    // ask (unavailable, unsigned, or none could be made): nothing will run.
    bool takeUsage(UsageCompletion completion);
    // Blocks, without running the event loop, until every answer asked for
    // has been delivered, or timeout passes.
    void waitForAnswers(std::chrono::milliseconds timeout) override;
    void deliverNoUsage(UsageCompletion completion);
    void decodeUsage(const QByteArray &data, UsageCompletion completion);

private:
    bool isRunnable() const;
    void setState(State state);
    void deliver(UsageCompletion completion, std::optional<QList<NetUsage>> records);
    void handOnAnswers();
    ExtensionActivation::Callbacks activationCallbacks();

    FilterManager &m_filter;
    ExtensionActivation &m_activation;
    UsageConnector &m_connector;
    Workspace &m_workspace;
    const Setup m_setup;
    const std::optional<QString> m_machServiceName;
    State m_state = State::Off;
    std::unique_ptr<UsageConnection> m_connection;
    bool m_turningOn = false;
    bool m_started = false;
    int m_pendingAnswers = 0;

    struct Answer
    {
        UsageCompletion completion;
        std::optional<QList<NetUsage>> records;
    };
    // Answers in, not yet handed on.
    QList<Answer> m_answers;
};
