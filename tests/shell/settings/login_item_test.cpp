// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <unistd.h>

#include "platform/install_location.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/program_identifier.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "support/log_capture.h"

#include "login_home.h"

namespace {

// Root writes into read-only folders: while it lives, a root test acts as
// nobody, whom the folder's modes stop.
class AsOtherUser
{
public:
    // The user id that a root run switches its effective id to; a run that is not root never uses
    // it.
    static constexpr uid_t Nobody = 65534;

    // Records whether the test started with effective uid 0, before any switch, so that only a
    // root run changes who it acts as.
    AsOtherUser()
        : m_wasRoot(::geteuid() == 0)
    {
        // A non-root run stays as itself, because the folder's modes already stop it; root's
        // switch result is kept so the destructor undoes only a switch that took.
        if (m_wasRoot)
            m_switched = ::seteuid(Nobody) == 0;
    }
    ~AsOtherUser()
    {
        // Goes back to effective uid 0 only when the switch succeeded; the result of seteuid is
        // deliberately discarded here.
        if (m_switched)
            (void)!::seteuid(0);
    }
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;

    // True when there was nothing to switch, or the switch took. A root run whose switch failed
    // would still write into the read-only folder, which is why the tests assert this before
    // expecting a failure.
    bool ready() const { return !m_wasRoot || m_switched; }

private:
    bool m_wasRoot;
    bool m_switched = false;
};

// Points XDG_CONFIG_HOME at a fresh folder for the test's life.
class LoginItemTest : public ::testing::Test
{
protected:
    // Every test writes under this folder, so a test whose temporary folder could not be made
    // stops here.
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }
    // Runs after every test, including those that never made the autostart folder or never made it
    // read-only.
    void TearDown() override
    {
        // So the folder can be cleaned away.
        QFile(autostart()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Lets another user in as far as the autostart folder, which it may
    // only read.
    void makeAutostartReadOnly()
    {
        // The folder must exist before its modes can be set.
        ASSERT_TRUE(QDir().mkpath(autostart()));
        // Owner keeps full access; others get read and search on the home folder, so the other
        // user can walk down to autostart.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther;
        ASSERT_TRUE(QFile(m_home.path()).setPermissions(open));
        // No write bit for anyone, so creating or deleting an entry inside it fails for the other
        // user.
        ASSERT_TRUE(QFile(autostart())
                        .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther));
    }

    QString autostart() const { return m_home.autostart(); }
    QString entry() const { return m_home.entry(); }

    // Writes raw text as the entry, bypassing the login item, so a test can start from a state the
    // item did not make; the file is flushed and closed when it goes out of scope.
    void writeEntry(const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(autostart()));
        QFile file(entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    LoginHome m_home;
};

TEST_F(LoginItemTest, TheEntryLivesInTheConfiguredFolder)
{
    // entryPath must follow whatever XDG_CONFIG_HOME LoginHome set, not a fixed location.
    EXPECT_EQ(XdgAutostartLoginItem::entryPath(), entry());
}

TEST_F(LoginItemTest, RegisterWritesAnEntryThatStartsTheInstalledProgram)
{
    // A plain path, one with a space, and one with a quote, shell characters, a backslash and '%',
    // each of which needs escaping in a desktop entry.
    for (const QString &program : {QStringLiteral("/usr/local/bin/kivimo"), QStringLiteral("/opt/My Apps/bin/kivimo"),
                                   QStringLiteral("/opt/odd\"$`\\%/bin/kivimo")}) {
        SCOPED_TRACE(program.toStdString());
        XdgAutostartLoginItem item(program);
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
        ASSERT_TRUE(item.registerItem());
        EXPECT_EQ(item.status(), LoginItemStatus::enabled);

        // Reads the entry back through the desktop entry parser rather than comparing text, so any
        // valid escaping passes.
        const std::optional<DesktopEntry> written = DesktopEntry::read(entry());
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->isApplication());
        EXPECT_EQ(written->value(QStringLiteral("TryExec")), program);
        // '%' is doubled for the field codes; the rest reads back whole.
        QString exec = ProgramIdentifier::execProgram(written->value(QStringLiteral("Exec")));
        exec.replace(QStringLiteral("%%"), QStringLiteral("%"));
        EXPECT_EQ(exec, program);

        // Each round unregisters, so the next program starts from no entry and notRegistered
        // again.
        EXPECT_TRUE(item.unregisterItem());
        EXPECT_FALSE(QFile::exists(entry()));
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    }
}

TEST_F(LoginItemTest, AHiddenEntryIsNotEnabledUntilRegisteredAgain)
{
    // An existing entry marked Hidden counts as not registered; registering rewrites it without
    // the Hidden key.
    writeEntry("[Desktop Entry]\nType=Application\nName=Kivimo\nExec=/usr/bin/kivimo\nHidden=true\n");
    XdgAutostartLoginItem item(QStringLiteral("/usr/local/bin/kivimo"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(DesktopEntry::read(entry())->value(QStringLiteral("Hidden")).isEmpty());
}

TEST_F(LoginItemTest, UnregisterWithoutAnEntryIsFine)
{
    LogCapture log;
    XdgAutostartLoginItem item(QStringLiteral("/usr/local/bin/kivimo"));
    EXPECT_TRUE(item.unregisterItem());
    // Nothing in the "app" category means a missing entry is not treated as an error.
    EXPECT_TRUE(log.in(QStringLiteral("app")).isEmpty());
}

TEST_F(LoginItemTest, AReadOnlyFolderLogsOnceAndLeavesItOff)
{
    // The folder is made read-only while still root, and the item is built before the switch;
    // AsOtherUser lives in an inner scope so root is back before the log and status are checked.
    makeAutostartReadOnly();
    XdgAutostartLoginItem item(QStringLiteral("/usr/local/bin/kivimo"));
    LogCapture log;
    {
        AsOtherUser other;
        ASSERT_TRUE(other.ready());
        EXPECT_FALSE(item.registerItem());
    }
    // Exactly one critical message, so a failed write is neither silent nor logged repeatedly.
    ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_EQ(log.in(QStringLiteral("app")).first().type, QtCriticalMsg);
    EXPECT_TRUE(log.in(QStringLiteral("app")).first().message.startsWith(QStringLiteral("Login item: ")));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(LoginItemTest, AnEntryThatCannotBeRemovedLogsOnceAndStaysOn)
{
    XdgAutostartLoginItem item(QStringLiteral("/usr/local/bin/kivimo"));
    // Registered while the folder is still writable, so there is an entry that the read-only
    // folder then keeps from being deleted.
    ASSERT_TRUE(item.registerItem());
    makeAutostartReadOnly();
    LogCapture log;
    {
        AsOtherUser other;
        ASSERT_TRUE(other.ready());
        EXPECT_FALSE(item.unregisterItem());
    }
    ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_TRUE(log.in(QStringLiteral("app")).first().message.startsWith(QStringLiteral("Login item: ")));
    // The entry must be readable to the other user for this to say anything.
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST_F(LoginItemTest, AProgramPathWithAControlCharacterIsRefused)
{
    LogCapture log;
    // A newline in the program path would break the entry's line format, so registering is refused
    // before any file is written, with one log message.
    XdgAutostartLoginItem item(QStringLiteral("/opt/a\nb/kivimo"));
    EXPECT_FALSE(item.registerItem());
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_EQ(log.in(QStringLiteral("app")).size(), 1);
}

TEST(InstallLocation, OnlyAProgramUnderThePrefixIsInstalled)
{
    struct Case
    {
        const char *executable;
        const char *prefix;
        bool installed;
    };
    // Covers a trailing slash on the prefix, the root prefix, a sibling folder that merely shares
    // the prefix's text, a path that climbs out through "..", a build tree, and an empty prefix or
    // executable, both of which count as not installed.
    for (const Case &c :
         {Case{"/usr/local/bin/kivimo", "/usr/local", true}, Case{"/usr/local/bin/kivimo", "/usr/local/", true},
          Case{"/usr/bin/kivimo", "/", true}, Case{"/usr/localx/bin/kivimo", "/usr/local", false},
          Case{"/usr/local/../../tmp/bin/kivimo", "/usr/local", false},
          Case{"/root/src/kivimo/build/bin/kivimo", "/usr/local", false}, Case{"/usr/local/bin/kivimo", "", false},
          Case{"", "/usr/local", false}}) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(isUnderPrefix(QLatin1String(c.executable), QLatin1String(c.prefix)), c.installed);
    }
}

} // namespace
