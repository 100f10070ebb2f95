// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/notify/in_process_notifications.h"
#include "core/notify/notifier.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/fake_notification_center.h"
#include "support/log_capture.h"
#include "support/memory_defaults.h"

namespace {

// NowSeconds carries a quarter second, so the 0.001 case below checks that hush times are compared
// as fractions and not as whole seconds.
constexpr Date NowSeconds = 1'765'000'000.25;

class NotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureCoreApplication(); }

    FakeNotificationCenter m_center;
    MemoryDefaults m_defaults;
    FakeClock m_clock{NowSeconds};
    // Members are built in declaration order, so m_notifier must stay below the centre, defaults
    // and clock it is constructed from.
    Notifier m_notifier{m_center, m_defaults, m_clock};
};

TEST_F(NotifierTest, PostsUnlessHushedUntilLiesAhead)
{
    struct Case
    {
        const char *what;
        std::optional<double> hushedUntil;
        bool posts;
    };
    // A post goes out only when hushedUntil is strictly later than the clock: missing, zero,
    // earlier and exactly now all post, while NowSeconds + 0.001 is later and holds the post back.
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"zero", 0.0, true},
        {"earlier", NowSeconds - 60, true},
        {"equal to now", NowSeconds, true},
        {"a hair ahead", NowSeconds + 0.001, false},
        {"an hour ahead", NowSeconds + 3600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own centre and defaults, so a hush stored or a request posted in
        // one case can't reach the next; only the clock is shared.
        FakeNotificationCenter center;
        MemoryDefaults defaults;
        if (c.hushedUntil)
            defaults.setValue(QStringLiteral("hushedUntil"), *c.hushedUntil);
        Notifier notifier(center, defaults, m_clock);
        notifier.post(QStringLiteral("Busted"), QStringLiteral("Recorder used the mic"), QStringLiteral("id-1"));
        // An ASSERT failure leaves the whole test, so the cases after the first wrong count are
        // not run.
        ASSERT_EQ(center.requests().size(), c.posts ? 1 : 0);
        if (c.posts) {
            const NotificationRequest &r = center.requests().first();
            EXPECT_EQ(r.identifier, u"id-1");
            EXPECT_EQ(r.title, u"Busted");
            EXPECT_EQ(r.body, u"Recorder used the mic");
            // Every posted notification asks for a sound.
            EXPECT_TRUE(r.sound);
        }
    }
}

TEST_F(NotifierTest, AFailedPostIsLoggedAndASuccessfulOneIsNot)
{
    LogCapture log;
    // A post the centre accepts writes nothing under the notify log category.
    m_notifier.post(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a"));
    EXPECT_TRUE(log.in(QStringLiteral("notify")).isEmpty());

    // failAdds makes later adds fail with this error name, and the warning repeats that name
    // verbatim after its fixed prefix.
    m_center.failAdds(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
    m_notifier.post(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("b"));
    const auto lines = log.in(QStringLiteral("notify"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].type, QtWarningMsg);
    EXPECT_EQ(lines[0].message, u"Notification not posted: org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST_F(NotifierTest, AuthorizationErrorIsLoggedOnce)
{
    LogCapture log;
    m_notifier.requestAuthorization();
    // Each requestAuthorization call reaches the centre, and one that succeeds logs nothing.
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    EXPECT_TRUE(log.in(QStringLiteral("notify")).isEmpty());

    m_center.failAuthorization(QStringLiteral("no session bus"));
    m_notifier.requestAuthorization();
    const auto lines = log.in(QStringLiteral("notify"));
    ASSERT_EQ(lines.size(), 1);
    // A failed authorization is logged at critical level, while a failed post is only a warning.
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_EQ(lines[0].message, u"Notifications: no session bus");
}

TEST_F(NotifierTest, ClicksRunOnClickOnTheEventLoopAndTheUpdateClickIsAnnounced)
{
    int clicks = 0;
    QStringList announced;
    // guard is the connection's context object, so Qt ends the connection when guard is destroyed
    // at the end of the test; the shared object can then never call the lambda after the locals it
    // captures by reference are gone.
    QObject guard;
    QObject::connect(&InProcessNotifications::shared(), &InProcessNotifications::posted, &guard,
                     [&](const QString &name) { announced << name; });
    m_notifier.onClick = [&] { ++clicks; };

    // Before it is the delegate, clicks don't reach it.
    m_center.click(QStringLiteral("id-1"));
    processPendingEvents();
    EXPECT_EQ(clicks, 0);

    m_notifier.becomeDelegate();
    // The second becomeDelegate call must not add a second route: one click still raises clicks by
    // exactly one.
    m_notifier.becomeDelegate();
    m_center.click(QStringLiteral("id-1"));
    EXPECT_EQ(clicks, 0) << "the click is queued, not run inside the centre's signal";
    processPendingEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(announced.isEmpty());

    // The identifier "update" is announced on the shared object instead of running onClick, so
    // clicks stays at 1.
    m_center.click(QStringLiteral("update"));
    processPendingEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(announced, QStringList{QStringLiteral("KivimoUpdateClicked")});

    // Only the exact identifier is the update notification.
    m_center.click(QStringLiteral("Update"));
    processPendingEvents();
    EXPECT_EQ(clicks, 2);
}

TEST_F(NotifierTest, AClickWithoutOnClickDoesNothingAndAClickAfterTheNotifierIsGoneIsDropped)
{
    // onClick was never set here, so this delivered click must do nothing and must not fail.
    m_notifier.becomeDelegate();
    m_center.click(QStringLiteral("id-1"));
    processPendingEvents();

    int clicks = 0;
    {
        Notifier shortLived(m_center, m_defaults, m_clock);
        shortLived.onClick = [&] { ++clicks; };
        shortLived.becomeDelegate();
        m_center.click(QStringLiteral("id-2"));
    }
    // shortLived is destroyed before its queued click is processed, so processing must drop that
    // click instead of calling into the destroyed notifier; clicks stays 0.
    processPendingEvents();
    EXPECT_EQ(clicks, 0);
}

TEST(NotifierSettingsURL, IsTheAppsNotificationSettingsPage)
{
    // The identifier is put after "id=" unchanged, an empty one gives a URL that ends in "id=",
    // and one that can't form a valid URL, such as a bad percent escape, gives no value.
    EXPECT_EQ(Notifier::settingsURL(QStringLiteral("io.kivimo.Kivimo"))->toString(),
              u"x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=io.kivimo.Kivimo");
    EXPECT_EQ(Notifier::settingsURL(QString())->toString(),
              u"x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=");
    EXPECT_FALSE(Notifier::settingsURL(QStringLiteral("bad id%zz")).has_value());
}

} // namespace
