// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "link/requirement.h"
#include "support/anchored_program.h"

namespace {

// The identifier and team used for requirements the test app should meet.
const QString App = QStringLiteral("io.kivimo.Kivimo");
const QString Team = QStringLiteral(KIVIMO_TEST_TEAM);

// The values are placed without escaping, so empty values give empty quotes.
TEST(Requirement, PlacesBothValuesVerbatimBetweenQuotes)
{
    EXPECT_EQ(requirementText(QStringLiteral("io.kivimo.Kivimo"), QStringLiteral("AB12CD34EF")),
              QStringLiteral("anchor apple generic and identifier \"io.kivimo.Kivimo\" and certificate "
                             "leaf[subject.OU] = \"AB12CD34EF\""));
    EXPECT_EQ(requirementText(QString(), QString()),
              QStringLiteral("anchor apple generic and identifier \"\" and certificate leaf[subject.OU] = \"\""));
}

// Text built by requirementText parses back to its values. Partial text, other clauses and a
// trailing space are refused; so is a quote inside a value, because placing it verbatim breaks the
// form.
TEST(Requirement, ParsesOnlyItsOwnForm)
{
    const std::optional<Requirement> parsed = parseRequirement(requirementText(App, Team));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->identifier, App);
    EXPECT_EQ(parsed->team, Team);
    for (const QString &text : {QString(), QStringLiteral("anchor apple"), QStringLiteral("identifier \"a\""),
                                requirementText(QStringLiteral("a\"b"), Team), requirementText(App, Team) + u' ',
                                QStringLiteral("anchor apple generic and identifier \"a\" or true")})
        EXPECT_FALSE(parseRequirement(text)) << qPrintable(text);
}

// A program runs until its stdin closes.
struct Held
{
    // Passes "hold" and waits for the process to start, so pid() is set.
    explicit Held(const QString &program)
    {
        process.start(program, {QStringLiteral("hold")});
        process.waitForStarted();
    }
    // Closing stdin lets the program end; waiting for it keeps the process from outliving the
    // scope.
    ~Held()
    {
        process.closeWriteChannel();
        process.waitForFinished();
    }
    pid_t pid() const { return pid_t(process.processId()); }
    QProcess process;
};

// Only the exact identifier and team pass. A different team, an identifier with an added suffix,
// an empty team, text outside the form, pid 0 and the peer program all fail.
TEST(Requirement, OnlyAProgramWithTheRequiredIdentifierAndTeamMeetsIt)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the check";
    Held app(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)));
    EXPECT_TRUE(meetsRequirement(requirementText(App, Team), app.pid()));
    EXPECT_FALSE(meetsRequirement(requirementText(App, QStringLiteral("OTHERTEAM")), app.pid()));
    EXPECT_FALSE(meetsRequirement(requirementText(QStringLiteral("io.kivimo.Kivimo.network"), Team), app.pid()));
    EXPECT_FALSE(meetsRequirement(requirementText(App, QString()), app.pid()));
    EXPECT_FALSE(meetsRequirement(QStringLiteral("true"), app.pid()));
    EXPECT_FALSE(meetsRequirement(requirementText(App, Team), 0));
    Held peer(anchoredProgram(QStringLiteral(KIVIMO_TEST_PEER)));
    EXPECT_FALSE(meetsRequirement(requirementText(App, Team), peer.pid()));
}

// The copy fails while its folder is 0777 and while the copy itself is 0757, and passes once it is
// 0755 in a 0700 folder. Each Held sits in its own block, so its process has ended before the
// permissions change.
TEST(Requirement, AProgramOthersCouldHavePutThereDoesNot)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the check";
    const QString requirement = requirementText(App, Team);

    // The same program in a folder anyone may write to could have been put
    // there by anyone.
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    const QString copy = open.filePath(QStringLiteral("kivimo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_TEST_APP), copy));
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    {
        Held app(copy);
        EXPECT_FALSE(meetsRequirement(requirement, app.pid()));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0757), 0);
    {
        Held app(copy);
        EXPECT_FALSE(meetsRequirement(requirement, app.pid()));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
    {
        Held app(copy);
        EXPECT_TRUE(meetsRequirement(requirement, app.pid()));
    }
}

} // namespace
