// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/systemd_extension_activation.h"
#include "platform/desktop/systemd_filter_manager.h"
#include "support/event_loop.h"
#include "support/fake_systemd.h"
#include "support/private_bus.h"

namespace {

using Result = std::optional<std::optional<QString>>;

class SystemdFilterManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test needs the private bus running and the fake systemd registered on it.
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(systemd.isRegistered());
    }

    // Runs one load or save to its completion; gives its error, if any.
    std::optional<QString> finish(const std::function<void(FilterManager::Completion)> &start)
    {
        Result result;
        start([&](const std::optional<QString> &error) { result = error; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // If no answer comes in time, the text "no answer" is returned as the error, so
        // comparisons with nullopt fail.
        return result.value_or(QStringLiteral("no answer"));
    }
    std::optional<QString> load()
    {
        return finish([&](auto done) { manager.loadFromPreferences(done); });
    }
    std::optional<QString> save()
    {
        return finish([&](auto done) { manager.saveToPreferences(done); });
    }

    QStringList methods() const
    {
        // LoadUnit and Subscribe are left out, so the lists compared below hold only the other
        // calls, such as EnableUnitFiles and StartUnit.
        QStringList names;
        for (const FakeSystemd::Call &call : systemd.calls)
            if (call.method != u"LoadUnit" && call.method != u"Subscribe")
                names << call.method;
        return names;
    }

    PrivateBus bus;
    FakeSystemd systemd{bus.connect(QStringLiteral("systemd"))};
    SystemdFilterManager manager{bus.connect(QStringLiteral("app")), QStringLiteral("kivimo-network.service"), 5000};
};

TEST_F(SystemdFilterManagerTest, TheFilterIsOnWhileTheUnitIsEnabledAndActive)
{
    struct Case
    {
        bool installed, enabled, active, configured, on;
    };
    // Being configured follows only whether the unit is installed. Being on needs it installed,
    // enabled and active all at once.
    for (const Case &c : {Case{false, false, false, false, false}, Case{true, false, false, true, false},
                          Case{true, true, false, true, false}, Case{true, false, true, true, false},
                          Case{true, true, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.installed << c.enabled << c.active);
        systemd.installed = c.installed;
        systemd.enabled = c.enabled;
        systemd.active = c.active;
        // The load itself succeeds in every case, including a unit that is not installed.
        EXPECT_EQ(load(), std::nullopt);
        EXPECT_EQ(manager.hasProviderConfiguration(), c.configured);
        EXPECT_EQ(manager.isEnabled(), c.on);
    }
}

TEST_F(SystemdFilterManagerTest, SavingEnablesAndStartsOrStopsAndDisablesWithTheUsersAuthorisation)
{
    ASSERT_EQ(load(), std::nullopt);
    manager.setEnabled(true);
    EXPECT_EQ(save(), std::nullopt);
    // Turning on enables the unit file first and then starts the unit.
    EXPECT_EQ(methods(), (QStringList{QStringLiteral("EnableUnitFiles"), QStringLiteral("StartUnit")}));
    EXPECT_TRUE(systemd.enabled && systemd.active);
    for (const FakeSystemd::Call &call : systemd.calls) {
        if (call.method != u"LoadUnit" && call.method != u"Subscribe") {
            // Each of these calls is marked interactive, so the user can be asked for
            // authorisation.
            EXPECT_TRUE(call.interactive) << qPrintable(call.method);
        }
    }
    ASSERT_EQ(load(), std::nullopt);
    EXPECT_TRUE(manager.isEnabled());

    systemd.calls.clear();
    manager.setEnabled(false);
    EXPECT_EQ(save(), std::nullopt);
    // Turning off runs in the reverse order: stop first, then disable.
    EXPECT_EQ(methods(), (QStringList{QStringLiteral("StopUnit"), QStringLiteral("DisableUnitFiles")}));
    EXPECT_FALSE(systemd.enabled || systemd.active);
}

TEST_F(SystemdFilterManagerTest, ARefusalIsTheSavesErrorAndStopsTheSequence)
{
    ASSERT_EQ(load(), std::nullopt);
    systemd.refuseWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    manager.setEnabled(true);
    // The refusal's D-Bus error name is turned into the text "Access denied". The sequence stops
    // after the refused call, so StartUnit is never sent.
    EXPECT_EQ(save(), QStringLiteral("Access denied"));
    EXPECT_EQ(methods(), QStringList{QStringLiteral("EnableUnitFiles")});
    EXPECT_FALSE(systemd.enabled || systemd.active);

    // A missing unit cannot be turned on, but turning it off is no error.
    systemd.installed = false;
    // Saving "on" for a unit that is not installed gives an error. Saving "off" for it does not.
    EXPECT_TRUE(save().has_value());
    manager.setEnabled(false);
    EXPECT_EQ(save(), std::nullopt);
}

TEST_F(SystemdFilterManagerTest, UnitChangesElsewhereAreAnnounced)
{
    int changes = 0;
    QObject::connect(&manager, &FilterManager::configurationChanged, [&] { ++changes; });
    ASSERT_EQ(load(), std::nullopt);
    // Announcements are only made after the Subscribe call is seen. A change announced earlier
    // could be missed.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(systemd.calls.cbegin(), systemd.calls.cend(),
                           [](const FakeSystemd::Call &call) { return call.method == u"Subscribe"; });
    }));
    // Events left over from the load are handled first, so they cannot be counted as changes.
    processPendingEvents();

    systemd.active = true;
    systemd.announceUnitChange();
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    // A change to the unit files also counts as a configuration change.
    emit systemd.UnitFilesChanged();
    EXPECT_TRUE(waitUntil([&] { return changes == 2; }));
    // A second load does not subscribe twice.
    ASSERT_EQ(load(), std::nullopt);
    systemd.announceUnitChange();
    EXPECT_TRUE(waitUntil([&] { return changes == 3; }));
    // After pending events are handled the count is still 3. A second subscription would have
    // delivered a fourth change.
    processPendingEvents();
    EXPECT_EQ(changes, 3);
}

TEST_F(SystemdFilterManagerTest, WithoutSystemdOrWithAGarbledAnswerTheLoadFailsAndNothingIsOn)
{
    systemd.enabled = systemd.active = true;
    systemd.garbled = true;
    // A garbled answer fails the load, and nothing reads as on even though the fake says enabled
    // and active.
    EXPECT_TRUE(load().has_value());
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(manager.hasProviderConfiguration());

    QDBusConnection other = bus.connect(QStringLiteral("nobody"));
    SystemdFilterManager alone(other, QStringLiteral("kivimo-network.service"), 5000);
    systemd.garbled = false;
    // With the systemd name gone from the bus, the load on the other connection must end in an
    // error.
    bus.connect(QStringLiteral("systemd")).unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    Result result;
    alone.loadFromPreferences([&](const std::optional<QString> &error) { result = error; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    EXPECT_FALSE(alone.isEnabled());

    // No bus at all, as on a machine without systemd: the load still ends, in an error.
    SystemdFilterManager busless(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("busless")),
        QStringLiteral("kivimo-network.service"), 5000);
    result.reset();
    busless.loadFromPreferences([&](const std::optional<QString> &error) { result = error; });
    // Even when there is no bus at all, the error is reported later, never from inside the call.
    EXPECT_FALSE(result.has_value()) << "answers come later";
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    busless.setEnabled(true);
    result.reset();
    busless.saveToPreferences([&](const std::optional<QString> &error) { result = error; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    // The named connection is closed so it does not outlive the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("busless"));
}

TEST_F(SystemdFilterManagerTest, ActivationNeedsTheInstalledDaemonAndItsUnit)
{
    QTemporaryDir dir;
    const QString daemon = dir.filePath(QStringLiteral("kivimo-network"));
    QFile file(daemon);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The daemon is a script the owner may execute; the "missing" path does not exist.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case
    {
        const char *name;
        QString daemon;
        bool installed;
        bool finishes;
    };
    // Activation finishes only when both the daemon file and the unit exist. Each other case gives
    // exactly one failure.
    for (const Case &c : {Case{"installed", daemon, true, true}, Case{"no unit", daemon, false, false},
                          Case{"no daemon", dir.filePath(QStringLiteral("missing")), true, false}}) {
        SCOPED_TRACE(c.name);
        systemd.installed = c.installed;
        SystemdExtensionActivation activation(c.daemon, bus.connect(QStringLiteral("activation")),
                                              QStringLiteral("kivimo-network.service"), 5000);
        int finished = 0;
        QStringList failures;
        ExtensionActivation::Callbacks callbacks;
        callbacks.didFinish = [&] { ++finished; };
        callbacks.didFail = [&](const QString &error) { failures << error; };
        // Asking for the user's approval would fail the test.
        callbacks.needsUserApproval = [] { ADD_FAILURE(); };
        activation.submitActivation(QStringLiteral("io.kivimo.Kivimo.network"), callbacks);
        EXPECT_EQ(finished + failures.size(), 0) << "answers come later";
        ASSERT_TRUE(waitUntil([&] { return finished + failures.size() > 0; }));
        // Remaining events are handled so that a second callback would show up in the counts.
        processPendingEvents();
        EXPECT_EQ(finished, c.finishes ? 1 : 0);
        EXPECT_EQ(failures.size(), c.finishes ? 0 : 1);
    }
}

} // namespace
