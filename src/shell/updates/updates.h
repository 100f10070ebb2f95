// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include "shell/base/update_checks.h"
#include "shell/updates/capped_fetch.h"
#include "shell/updates/update_feed.h"
#include "shell/updates/update_setup.h"

class Clock;
class Defaults;
class Notifier;
class QNetworkAccessManager;
class WindowActions;

// The app's updater: looks for a newer version in the signed feed named by
// the build's Info.plist, on demand and, when the user wants it, once a day.
// A check the user asked for opens the "update" window at once and answers
// there: what it found, or in one line why it failed; a scheduled one that
// finds a version posts a gentle reminder, whose click opens that window and
// checks again, and one that fails stays silent. A feed older than one
// already verified (a lower version, or an earlier issue time) is refused,
// so a replayed feed cannot take an offer back. Without a public key in the
// build it is off for the whole run and never touches the network.
class Updates final : public QObject, public UpdateChecks
{
    Q_OBJECT

public:
    // The user's choice of the daily check, and when the last check began
    // (seconds since 1970), in the defaults.
    static constexpr char DailyKey[] = "SUEnableAutomaticChecks";
    static constexpr char LastCheckKey[] = "SULastCheckTime";
    // The highest version and the latest issue time of the verified feeds.
    static constexpr char HighestVersionKey[] = "KivimoUpdateHighestVersion";
    static constexpr char LastIssuedKey[] = "KivimoUpdateLastIssued";
    static constexpr double DailySeconds = 24 * 60 * 60;
    // A daily check that is due at launch waits this long, so it never
    // competes with the app's start.
    static constexpr double LaunchDelaySeconds = 60;

    // notifier only posts (another notifier receives the clicks); every
    // reference must outlive this object. currentVersion is the running
    // app's dotted version.
    Updates(Defaults &defaults, Notifier &notifier, WindowActions &windows, const Clock &clock,
            QNetworkAccessManager &network, const QString &infoPlistPath, const QString &currentVersion,
            QObject *parent = nullptr);

    bool isOn() const override { return m_setup.isOn(); }
    bool checksDaily() const override;
    void setChecksDaily(bool on) override;
    // A check the user asked for.
    void checkNow() override;

    // A scheduled check: what the daily timer runs.
    void checkInBackground();
    // A click on the update notification: the window, then a check.
    void updateClicked();
    void postUpdateNotification(const QString &version);

    // The newer version the last successful check found; none when it found
    // none or no check succeeded yet.
    const std::optional<UpdateItem> &found() const { return m_found; }
    QString currentVersion() const { return m_currentVersion; }
    // The key that signs feed and archives; empty when it is no Ed25519 key.
    QByteArray publicKey() const;
    bool checking() const { return m_checking; }
    // Why the last check the user asked for failed, in one line for the
    // window; empty when it did not fail or is still running.
    QString failure() const { return m_failure; }

    // How long the feed's fetches may take.
    void setFetchLimits(const FetchLimits &limits) { m_limits = limits; }

    // Seconds until the next daily check, given when the last one began.
    static double dailyCheckDelaySeconds(double now, double lastCheck);

signals:
    void foundChanged();
    // A check began or ended, or its failure changed.
    void checkingChanged();
    // A check ended, whatever it found.
    void checked();

private:
    // What a feed check ends with, as the user reads it.
    enum class Problem {
        setup,
        unreachable,
        unsigned_,
        unreadable,
        older,
    };
    struct Verdict
    {
        std::optional<UpdateItem> item;
        Problem problem = Problem::unreadable;
        QString why;
    };

    void check(bool userInitiated);
    void feedArrived(const QByteArray &feed);
    void verified(const Verdict &verdict);
    void finish(const UpdateItem &item);
    void fail(Problem problem, const QString &why);
    void scheduleDailyCheck();
    // Whether item is no older than every feed verified before.
    std::optional<QString> olderThanSeen(const UpdateItem &item) const;

    Defaults &m_defaults;
    Notifier &m_notifier;
    WindowActions &m_windows;
    const Clock &m_clock;
    QNetworkAccessManager &m_network;
    const UpdateSetup m_setup;
    const QString m_currentVersion;
    std::optional<UpdateItem> m_found;
    QTimer m_dailyTimer;
    QFutureWatcher<Verdict> m_verification;
    FetchLimits m_limits;
    bool m_checking = false;
    bool m_userInitiated = false;
    QString m_failure;
};
