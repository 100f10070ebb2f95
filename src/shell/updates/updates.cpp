// SPDX-License-Identifier: MIT
#include "shell/updates/updates.h"

#include <algorithm>
#include <memory>

#include <QPromise>
#include <QThreadPool>

#include "core/notify/in_process_notifications.h"
#include "core/notify/notifier.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "shell/base/window_actions.h"
#include "shell/updates/capped_fetch.h"
#include "shell/updates/ed25519.h"

namespace {

// The name of the window that a user's check opens at its start and again at its end.
const QString UpdateWindow = QStringLiteral("update");

} // namespace

// m_setup is read once here, so isOn stays the same for the object's whole life.
Updates::Updates(Defaults &defaults, Notifier &notifier, WindowActions &windows, const Clock &clock,
                 QNetworkAccessManager &network, const QString &infoPlistPath, const QString &currentVersion,
                 QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifier(notifier)
    , m_windows(windows)
    , m_clock(clock)
    , m_network(network)
    , m_setup(UpdateSetup::read(infoPlistPath))
    , m_currentVersion(currentVersion)
{
    // The timer is single-shot: each timeout schedules the next check from the stored last-check
    // time instead of repeating at a fixed interval.
    m_dailyTimer.setSingleShot(true);
    connect(&m_verification, &QFutureWatcher<Verdict>::finished, this, [this] {
        // Only a future that carries a result is handed to verified.
        if (m_verification.future().resultCount() > 0)
            verified(m_verification.result());
    });
    connect(&m_dailyTimer, &QTimer::timeout, this, [this] {
        // The choice is read again at each timeout, and rescheduling runs either way;
        // scheduleDailyCheck stops on its own when daily checks are off.
        if (checksDaily())
            checkInBackground();
        scheduleDailyCheck();
    });
    // The connection ends with this object, so a late click finds nothing.
    connect(&InProcessNotifications::shared(), &InProcessNotifications::posted, this, [this](const QString &name) {
        if (name == Notifier::updateClickedNotification)
            updateClicked();
    });
    scheduleDailyCheck();
}

bool Updates::checksDaily() const
{
    if (!isOn())
        return false;
    const QString key = QString::fromLatin1(DailyKey);
    // An unset value falls back to the Info.plist default; a stored true or false overrides it.
    if (!m_defaults.value(key).isValid())
        return m_setup.checksDailyByDefault;
    return m_defaults.boolean(key);
}

void Updates::setChecksDaily(bool on)
{
    // A build that is off stores nothing; otherwise rescheduling starts or stops the timer at
    // once.
    if (!isOn())
        return;
    m_defaults.setValue(QString::fromLatin1(DailyKey), on);
    scheduleDailyCheck();
}

void Updates::checkNow()
{
    if (isOn())
        check(true);
}

void Updates::checkInBackground()
{
    if (isOn())
        check(false);
}

void Updates::updateClicked()
{
    checkNow();
}

void Updates::postUpdateNotification(const QString &version)
{
    m_notifier.post(QStringLiteral("Kivimo ") + version + QStringLiteral(" is here"),
                    QStringLiteral("Click to see what's new and update."), Notifier::updateIdentifier);
}

QByteArray Updates::publicKey() const
{
    // An unreadable key text gives an empty array, which check treats as a setup failure.
    return ed25519::publicKeyFromText(m_setup.publicKey).value_or(QByteArray());
}

// Example: now 1000 and last 0 give 85400 s. An overdue check (now 200000) is negative, so it is
// raised to 60. A last check an hour ahead gives 90000, which is lowered to 86400.
double Updates::dailyCheckDelaySeconds(double now, double lastCheck)
{
    // A last check in the future means the clock was set back: wait a day.
    return std::clamp(lastCheck + DailySeconds - now, LaunchDelaySeconds, DailySeconds);
}

void Updates::check(bool userInitiated)
{
    if (userInitiated) {
        // The user's click is answered at once: the window says the check
        // runs, and its end says what came of it.
        m_failure.clear();
        m_windows.openWindow(UpdateWindow);
    }
    // A user's request during a scheduled check makes that one the user's.
    m_userInitiated = m_userInitiated || userInitiated;
    // A second request during a running check starts no second fetch; the signal still refreshes
    // the window, whose failure text was just cleared.
    if (m_checking) {
        emit checkingChanged();
        return;
    }
    m_checking = true;
    emit checkingChanged();
    // The time is stored before any failure path, so even a check that fails at once puts off the
    // next daily one by a day.
    m_defaults.setValue(QString::fromLatin1(LastCheckKey), m_clock.now());
    // Setup problems fail here, before any network access.
    if (publicKey().isEmpty()) {
        fail(Problem::setup,
             QStringLiteral("%1 in Info.plist is not a base64 Ed25519 public key").arg(UpdateSetup::PublicKeyKey));
        return;
    }
    if (!updatefeed::isAllowedUrl(m_setup.feedUrl)) {
        fail(Problem::setup, QStringLiteral("%1 in Info.plist is not an https address").arg(UpdateSetup::FeedUrlKey));
        return;
    }
    // The feed is capped at MaxFeedBytes; an oversized body counts as unreadable, and any other
    // failure counts as unreachable.
    fetchCapped(m_network, m_setup.feedUrl, updatefeed::MaxFeedBytes, m_limits, this,
                [this](const FetchResult &result) {
                    if (!result.ok())
                        fail(result.oversized ? Problem::unreadable : Problem::unreachable,
                             QStringLiteral("feed %1: %2").arg(m_setup.feedUrl.toString(), result.error));
                    else
                        feedArrived(result.body);
                });
}

void Updates::feedArrived(const QByteArray &feed)
{
    // The signature is fetched only after the feed has arrived, and the feed bytes are captured by
    // value for the worker.
    const QUrl signatureUrl = updatefeed::signatureUrl(m_setup.feedUrl);
    fetchCapped(m_network, signatureUrl, updatefeed::MaxSignatureBytes, m_limits, this,
                [this, feed, signatureUrl](const FetchResult &result) {
                    if (!result.ok()) {
                        // A signature larger than MaxSignatureBytes counts as unsigned, not
                        // unreachable.
                        fail(result.oversized ? Problem::unsigned_ : Problem::unreachable,
                             QStringLiteral("signature %1: %2").arg(signatureUrl.toString(), result.error));
                        return;
                    }
                    // Checking a megabyte's signature and reading it as JSON take a
                    // while: it happens away from the windows.
                    auto promise = std::make_shared<QPromise<Verdict>>();
                    promise->start();
                    // The watcher is given the future before the work starts, so its finished
                    // signal is not missed.
                    m_verification.setFuture(promise->future());
                    QThreadPool::globalInstance()->start(
                        [promise, feed, signatureText = result.body, key = publicKey(), feedUrl = m_setup.feedUrl] {
                            Verdict verdict;
                            const std::optional<QByteArray> signature = ed25519::signatureFromText(signatureText);
                            if (!signature) {
                                verdict.problem = Problem::unsigned_;
                                verdict.why = QStringLiteral("signature %1 is not a base64 Ed25519 signature")
                                                  .arg(updatefeed::signatureUrl(feedUrl).toString());
                            } else if (!ed25519::verify(key, feed, *signature)) {
                                // Nothing of an unverified feed is read, not even its version.
                                verdict.problem = Problem::unsigned_;
                                verdict.why =
                                    QStringLiteral("feed %1 is not signed by this build's key").arg(feedUrl.toString());
                            } else {
                                QString why;
                                // A parse failure leaves item empty with the default problem,
                                // unreadable; when an item is present, verified ignores why.
                                verdict.item = updatefeed::parse(feed, feedUrl, &why);
                                verdict.why = QStringLiteral("feed %1: %2").arg(feedUrl.toString(), why);
                            }
                            promise->addResult(verdict);
                            promise->finish();
                        });
                });
}

void Updates::verified(const Verdict &verdict)
{
    if (!verdict.item)
        return fail(verdict.problem, verdict.why);
    // The replay test runs before the stored highest version and issue time are raised, so an
    // older feed cannot lower or reset them.
    if (const std::optional<QString> older = olderThanSeen(*verdict.item))
        return fail(Problem::older, QStringLiteral("feed %1: %2").arg(m_setup.feedUrl.toString(), *older));
    const QString highest = m_defaults.value(QString::fromLatin1(HighestVersionKey)).toString();
    // With 2.1 stored and a feed offering 2.1.0, isNewer is false both ways: the feed is not
    // refused and nothing is stored.
    if (highest.isEmpty() || updatefeed::isNewer(verdict.item->version, highest))
        m_defaults.setValue(QString::fromLatin1(HighestVersionKey), verdict.item->version);
    // A feed without an issue time leaves the stored time alone.
    if (verdict.item->issued > 0)
        m_defaults.setValue(QString::fromLatin1(LastIssuedKey), double(verdict.item->issued));
    finish(*verdict.item);
}

std::optional<QString> Updates::olderThanSeen(const UpdateItem &item) const
{
    const QString highest = m_defaults.value(QString::fromLatin1(HighestVersionKey)).toString();
    // Example: highest 2.10 and item 2.9 compare 10 against 9, so the feed is refused.
    if (!highest.isEmpty() && updatefeed::isNewer(highest, item.version))
        return QStringLiteral("offers %1, below %2 offered before").arg(item.version, highest);
    const double lastIssued = m_defaults.real(QString::fromLatin1(LastIssuedKey));
    // Once feeds carry an issue time, one without it is from before.
    if (lastIssued > 0 && double(item.issued) < lastIssued)
        return QStringLiteral("issued at %1, before the feed seen last (%2)").arg(item.issued).arg(qint64(lastIssued));
    return std::nullopt;
}

void Updates::finish(const UpdateItem &item)
{
    // The flag is saved before the reset, because the choice between window and notification below
    // depends on it.
    const bool userInitiated = m_userInitiated;
    m_checking = false;
    m_userInitiated = false;
    m_failure.clear();
    std::optional<UpdateItem> newer;
    // Only a version later than the running one is kept; a feed offering the current version
    // clears m_found.
    if (updatefeed::isNewer(item.version, m_currentVersion))
        newer = item;
    // foundChanged fires only on a real change, so repeated checks for the same offer do not reset
    // the model's download stage.
    if (newer != m_found) {
        m_found = newer;
        emit foundChanged();
    }
    emit checkingChanged();
    emit checked();
    // The user asked, so the window answers even when there is nothing new;
    // a scheduled check speaks up only for a new version.
    if (userInitiated)
        m_windows.openWindow(UpdateWindow);
    else if (m_found)
        postUpdateNotification(m_found->version);
}

void Updates::fail(Problem problem, const QString &why)
{
    // Every failure is logged with its technical reason. Only the user's checks set m_failure, and
    // m_found keeps any earlier offer.
    qCWarning(lcApp, "Update check failed: %s", qUtf8Printable(why));
    const bool userInitiated = m_userInitiated;
    m_checking = false;
    m_userInitiated = false;
    if (userInitiated) {
        switch (problem) {
        case Problem::setup:
            m_failure = QStringLiteral("Updates are not set up correctly in this build of Kivimo.");
            break;
        case Problem::unreachable:
            m_failure = QStringLiteral("Kivimo couldn't reach the update server. Check your connection and try again.");
            break;
        case Problem::unsigned_:
            m_failure =
                QStringLiteral("The update server's answer did not carry Kivimo's signature, so it was ignored.");
            break;
        case Problem::unreadable:
            m_failure = QStringLiteral("The update server's answer is not a Kivimo update.");
            break;
        case Problem::older:
            m_failure = QStringLiteral(
                "The update server offered an older update than one seen before, so it was "
                "ignored.");
            break;
        }
    }
    emit checkingChanged();
    emit checked();
    // Only the user's own check answers; a scheduled one stays silent.
    if (userInitiated)
        m_windows.openWindow(UpdateWindow);
}

void Updates::scheduleDailyCheck()
{
    // Stopping first makes each call replace any pending timeout.
    m_dailyTimer.stop();
    if (!checksDaily())
        return;
    const double delay = dailyCheckDelaySeconds(m_clock.now(), m_defaults.real(QString::fromLatin1(LastCheckKey)));
    // The delay is at most a day, 86,400,000 ms, which fits in an int.
    m_dailyTimer.start(int(delay * 1000));
}
