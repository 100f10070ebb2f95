// SPDX-License-Identifier: MIT
#include "shell/updates/updates.h"

#include <algorithm>

#include "core/notify/in_process_notifications.h"
#include "core/notify/notifier.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "shell/base/window_actions.h"
#include "shell/updates/capped_fetch.h"
#include "shell/updates/ed25519.h"

namespace {

const QString UpdateWindow = QStringLiteral("update");

} // namespace

Updates::Updates(Defaults &defaults,
                 Notifier &notifier,
                 WindowActions &windows,
                 const Clock &clock,
                 QNetworkAccessManager &network,
                 const QString &infoPlistPath,
                 const QString &currentVersion,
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
    m_dailyTimer.setSingleShot(true);
    connect(&m_dailyTimer, &QTimer::timeout, this, [this] {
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
    if (!m_defaults.value(key).isValid())
        return m_setup.checksDailyByDefault;
    return m_defaults.boolean(key);
}

void Updates::setChecksDaily(bool on)
{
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
    if (!isOn())
        return;
    m_windows.openWindow(UpdateWindow);
    checkNow();
}

void Updates::postUpdateNotification(const QString &version)
{
    m_notifier.post(QStringLiteral("Kivimo ") + version + QStringLiteral(" is here"),
                    QStringLiteral("Click to see what's new and update."), Notifier::updateIdentifier);
}

QByteArray Updates::publicKey() const
{
    return ed25519::publicKeyFromText(m_setup.publicKey).value_or(QByteArray());
}

double Updates::dailyCheckDelaySeconds(double now, double lastCheck)
{
    // A last check in the future means the clock was set back: wait a day.
    return std::clamp(lastCheck + DailySeconds - now, LaunchDelaySeconds, DailySeconds);
}

void Updates::check(bool userInitiated)
{
    // A user's request during a scheduled check makes that one the user's.
    m_userInitiated = m_userInitiated || userInitiated;
    if (m_checking)
        return;
    m_checking = true;
    m_defaults.setValue(QString::fromLatin1(LastCheckKey), m_clock.now());
    if (publicKey().isEmpty()) {
        fail(QStringLiteral("%1 in Info.plist is not a base64 Ed25519 public key").arg(UpdateSetup::PublicKeyKey));
        return;
    }
    if (!updatefeed::isWebUrl(m_setup.feedUrl)) {
        fail(QStringLiteral("%1 in Info.plist is not an http or https address").arg(UpdateSetup::FeedUrlKey));
        return;
    }
    fetchCapped(m_network, m_setup.feedUrl, updatefeed::MaxFeedBytes, this, [this](const FetchResult &result) {
        if (!result.ok())
            fail(QStringLiteral("feed %1: %2").arg(m_setup.feedUrl.toString(), result.error));
        else
            feedArrived(result.body);
    });
}

void Updates::feedArrived(const QByteArray &feed)
{
    const QUrl signatureUrl = updatefeed::signatureUrl(m_setup.feedUrl);
    fetchCapped(m_network, signatureUrl, updatefeed::MaxSignatureBytes, this,
                [this, feed, signatureUrl](const FetchResult &result) {
                    if (!result.ok()) {
                        fail(QStringLiteral("signature %1: %2").arg(signatureUrl.toString(), result.error));
                        return;
                    }
                    const std::optional<QByteArray> signature = ed25519::signatureFromText(result.body);
                    if (!signature) {
                        fail(QStringLiteral("signature %1 is not a base64 Ed25519 signature").arg(signatureUrl.toString()));
                        return;
                    }
                    // Nothing of an unverified feed is read, not even its version.
                    if (!ed25519::verify(publicKey(), feed, *signature)) {
                        fail(QStringLiteral("feed %1 is not signed by this build's key").arg(m_setup.feedUrl.toString()));
                        return;
                    }
                    QString why;
                    const std::optional<UpdateItem> item = updatefeed::parse(feed, m_setup.feedUrl, &why);
                    if (!item) {
                        fail(QStringLiteral("feed %1: %2").arg(m_setup.feedUrl.toString(), why));
                        return;
                    }
                    finish(*item);
                });
}

void Updates::finish(const UpdateItem &item)
{
    const bool userInitiated = m_userInitiated;
    m_checking = false;
    m_userInitiated = false;
    std::optional<UpdateItem> newer;
    if (updatefeed::isNewer(item.version, m_currentVersion))
        newer = item;
    if (newer != m_found) {
        m_found = newer;
        emit foundChanged();
    }
    emit checked();
    // The user asked, so the window answers even when there is nothing new;
    // a scheduled check speaks up only for a new version.
    if (userInitiated)
        m_windows.openWindow(UpdateWindow);
    else if (m_found)
        postUpdateNotification(m_found->version);
}

void Updates::fail(const QString &why)
{
    qCWarning(lcApp, "Update check failed: %s", qUtf8Printable(why));
    m_checking = false;
    m_userInitiated = false;
    emit checked();
}

void Updates::scheduleDailyCheck()
{
    m_dailyTimer.stop();
    if (!checksDaily())
        return;
    const double delay
        = dailyCheckDelaySeconds(m_clock.now(), m_defaults.real(QString::fromLatin1(LastCheckKey)));
    m_dailyTimer.start(int(delay * 1000));
}
