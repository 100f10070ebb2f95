// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/posix/process_files.h"
#include "platform/desktop/program_identifier.h"

namespace {

// Parent folders are made first. An ASSERT failing here returns only from this helper, not from
// the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    // The link text is written as given, so targets that do not exist, such as "socket:[4711]",
    // can be stored as they are.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

TEST(ProcessFiles, PidsAreDecimalPositiveAndInRange)
{
    // The upper accepted value 4194304 passes. The rejects cover several cases: empty, zero, a
    // sign, trailing letters, a leading space, values too large for a pid_t, 4294967297 (2^32 + 1,
    // which would become 1 if cut to 32 bits) and a NUL byte after a valid digit.
    EXPECT_EQ(parsePid("1"), 1);
    EXPECT_EQ(parsePid("4194304"), 4194304);
    for (const QByteArray &bad : {QByteArray(), QByteArray("0"), QByteArray("-5"), QByteArray("12a"), QByteArray(" 12"),
                                  QByteArray("99999999999"), QByteArray("4294967297"), QByteArray("1\0", 2)})
        EXPECT_FALSE(parsePid(bad).has_value()) << bad.toStdString();
}

TEST(ProcessFiles, ReadsAFixtureTreeAndOurOwnProcess)
{
    QTemporaryDir proc;
    // In the fixture tree, only a link of the form socket:[digits] counts as a socket. The
    // non-numeric one and /dev/null add no inode.
    link(QStringLiteral("socket:[4711]"), proc.filePath(QStringLiteral("42/fd/3")));
    link(QStringLiteral("socket:[x]"), proc.filePath(QStringLiteral("42/fd/4")));
    link(QStringLiteral("/dev/null"), proc.filePath(QStringLiteral("42/fd/5")));
    // The " (deleted)" suffix that the kernel adds to a removed executable is stripped from the
    // result.
    link(QStringLiteral("/usr/bin/app (deleted)"), proc.filePath(QStringLiteral("42/exe")));
    // A relative link target gives no executable path.
    link(QStringLiteral("relative"), proc.filePath(QStringLiteral("43/exe")));
    // Directories whose names are not valid pids, such as "self" and "007x", must not appear among
    // the process ids.
    QDir().mkpath(proc.filePath(QStringLiteral("self")));
    QDir().mkpath(proc.filePath(QStringLiteral("007x")));

    QList<pid_t> pids = processIds(proc.path());
    // Sorted because the order in which the directory lists pids is not part of what is checked.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (QList<pid_t>{42, 43}));
    EXPECT_EQ(socketInodes(proc.path(), 42), QSet<quint64>{4711});
    EXPECT_EQ(executablePath(proc.path(), 42), QStringLiteral("/usr/bin/app"));
    EXPECT_TRUE(executablePath(proc.path(), 43).isEmpty());
    // Pid 44 has no directory in the fixture, so it has no open files.
    EXPECT_TRUE(openFileTargets(proc.path(), 44).isEmpty());

    // Against the real /proc, our own executable path must equal the fully resolved target of
    // /proc/self/exe.
    EXPECT_EQ(executablePath(QStringLiteral("/proc"), ::getpid()),
              QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

TEST(ProgramIdentifier, FlatpakIdThenDesktopEntryThenExecutablePath)
{
    QTemporaryDir proc;
    QTemporaryDir data;
    QTemporaryDir moreData;
    // The trailing slash lets file names be appended directly.
    const QString apps = data.filePath(QStringLiteral("applications/"));
    // Pid 10 matches this entry by the first word of Exec; the %U field code is ignored.
    writeFile(apps + QStringLiteral("org.gnome.Cheese.desktop"),
              "[Desktop Entry]\nType=Application\nName=Cheese\nExec=/usr/bin/cheese %U\n");
    // Exec names only a wrapper, so pid 11 is found through the TryExec path.
    writeFile(apps + QStringLiteral("org.example.Tried.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tried\nTryExec=/opt/tried/bin/tried\nExec=tried-wrapper\n");
    // The env command and its VAR=value words are skipped, and the quoted path containing a space
    // is matched as one program.
    writeFile(apps + QStringLiteral("org.example.Env.desktop"),
              "[Desktop Entry]\nType=Application\nName=Env\nExec=env GDK_BACKEND=x11 \"/opt/with space/rec\" -x\n");
    // Entries that start a shell or an interpreter say nothing of who else runs it.
    writeFile(apps + QStringLiteral("org.example.Script.desktop"),
              "[Desktop Entry]\nType=Application\nName=Script\nExec=/bin/sh -c recorder\n");
    // An entry with Hidden=true is not used, so pid 14 falls back to its executable path.
    writeFile(apps + QStringLiteral("org.example.Hidden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=/usr/bin/hidden\n");
    // The first data folder wins.
    writeFile(moreData.filePath(QStringLiteral("applications/zzz.Cheese.desktop")),
              "[Desktop Entry]\nType=Application\nName=Cheese too\nExec=/usr/bin/cheese\n");

    link(QStringLiteral("/usr/bin/cheese"), proc.filePath(QStringLiteral("10/exe")));
    link(QStringLiteral("/opt/tried/bin/tried"), proc.filePath(QStringLiteral("11/exe")));
    link(QStringLiteral("/opt/with space/rec"), proc.filePath(QStringLiteral("12/exe")));
    link(QStringLiteral("/bin/sh"), proc.filePath(QStringLiteral("13/exe")));
    link(QStringLiteral("/usr/bin/hidden"), proc.filePath(QStringLiteral("14/exe")));
    link(QStringLiteral("/app/bin/zoom"), proc.filePath(QStringLiteral("15/exe")));
    // For pid 15, the name in root/.flatpak-info wins over any desktop entry or the /app path.
    writeFile(proc.filePath(QStringLiteral("15/root/.flatpak-info")),
              "[Application]\nname=us.zoom.Zoom\nruntime=runtime/org.freedesktop.Platform\n");

    // Data folders are searched in the order given.
    ProgramIdentifier identifier(proc.path(), {data.path(), moreData.path()});
    EXPECT_EQ(identifier.identify(10), QStringLiteral("org.gnome.Cheese"));
    EXPECT_EQ(identifier.identify(11), QStringLiteral("org.example.Tried"));
    EXPECT_EQ(identifier.identify(12), QStringLiteral("org.example.Env"));
    EXPECT_EQ(identifier.identify(13), QStringLiteral("/bin/sh"));
    EXPECT_EQ(identifier.identify(14), QStringLiteral("/usr/bin/hidden"));
    EXPECT_EQ(identifier.identify(15), QStringLiteral("us.zoom.Zoom"));
    // Pid 16 has nothing in the fixture tree, so the answer is empty.
    EXPECT_TRUE(identifier.identify(16).isEmpty());
}

// What the app asks for the path of a network use: the same answer the
// sensor log gives for a running program with that executable.
TEST(ProgramIdentifier, ExecutablePathsBecomeTheirApps)
{
    QTemporaryDir data;
    const QString apps = data.filePath(QStringLiteral("applications/"));
    writeFile(apps + QStringLiteral("org.example.Recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/opt/recorder/bin/recorder %U\n");
    // Two entries name one program: the first in name order, every time.
    writeFile(apps + QStringLiteral("org.example.B.desktop"),
              "[Desktop Entry]\nType=Application\nName=B\nExec=/opt/shared/tool\n");
    // A is written after B but must win, because ties are settled by entry name, not by file
    // order.
    writeFile(apps + QStringLiteral("org.example.A.desktop"),
              "[Desktop Entry]\nType=Application\nName=A\nExec=/opt/shared/tool --a\n");
    // A wrapper script names only itself: the program it starts stays a path.
    writeFile(apps + QStringLiteral("org.example.Wrapped.desktop"),
              "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=/opt/wrapped/launch.sh\n");

    const QString flatpak = QStringLiteral("/var/lib/flatpak/app/us.zoom.Zoom/x86_64/stable/0123abc/files/zoom/zoom");
    // Paths are normalised before matching, as the "../bin" case shows. Under a flatpak app/
    // folder, the id comes from the segment after app/, but only for files under files/. Paths
    // through export/, a ".." segment or an id without a dot give nothing.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("/opt/recorder/bin/recorder"), QStringLiteral("org.example.Recorder")},
        {QStringLiteral("/opt/recorder/bin/../bin/recorder"), QStringLiteral("org.example.Recorder")},
        {QStringLiteral("/opt/shared/tool"), QStringLiteral("org.example.A")},
        {QStringLiteral("/opt/wrapped/launch.sh"), QStringLiteral("org.example.Wrapped")},
        {QStringLiteral("/opt/wrapped/bin/wrapped"), std::nullopt},
        {QStringLiteral("/usr/sbin/sshd"), std::nullopt},
        {flatpak, QStringLiteral("us.zoom.Zoom")},
        {QStringLiteral("/home/u/.local/share/flatpak/app/org.example.Cam/x86_64/master/ff/files/bin/cam"),
         QStringLiteral("org.example.Cam")},
        {QStringLiteral("/var/lib/flatpak/app/us.zoom.Zoom/x86_64/stable/0123abc/export/x"), std::nullopt},
        {QStringLiteral("/var/lib/flatpak/app/../x86_64/stable/0123abc/files/x"), std::nullopt},
        {QStringLiteral("/var/lib/flatpak/app/nodots/x86_64/stable/0123abc/files/x"), std::nullopt},
    };
    // Each round builds a new identifier, so the answers, including the A-over-B tie, must come
    // out the same each time. The /nonexistent proc root leaves only desktop entries and flatpak
    // paths to decide.
    for (int round = 0; round < 2; ++round) {
        ProgramIdentifier identifier(QStringLiteral("/nonexistent"), {data.path()});
        for (const auto &[path, app] : cases)
            EXPECT_EQ(identifier.applicationForExecutable(path), app) << path.toStdString();
    }
}

TEST(ProgramIdentifier, FlatpakInfoIsReadDefensively)
{
    // Only the name key inside [Application] counts, trimmed of spaces. A key that merely starts
    // with "name" is ignored. Names shaped like paths, names without a dot, names containing a NUL
    // byte and empty text all give an empty id.
    const QList<std::pair<QByteArray, QString>> cases{
        {"[Application]\nname=org.example.App\n", QStringLiteral("org.example.App")},
        {"[Instance]\nname=org.example.Wrong\n[Application]\nname = org.example.App \n",
         QStringLiteral("org.example.App")},
        {"[Application]\nnamespace=x.y\nname=org.example.App\n", QStringLiteral("org.example.App")},
        {"[Application]\nname=../../etc/passwd\n", QString()},
        {"[Application]\nname=nodots\n", QString()},
        {"[Runtime]\nname=org.freedesktop.Platform\n", QString()},
        {QByteArray("[Application]\nname=org.ex\0ample\n", 30), QString()},
        {"", QString()},
    };
    for (const auto &[text, id] : cases)
        EXPECT_EQ(ProgramIdentifier::flatpakAppId(text), id) << text.toStdString();
}

TEST(ProgramIdentifier, ExecLinesNameTheirProgram)
{
    // Field codes are dropped, quotes and backslashes group words, and env with its assignments is
    // skipped. A bare env or a blank line names nothing, and an unterminated quote runs to the end
    // of the line.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("cheese %U"), QStringLiteral("cheese")},
        {QStringLiteral("\"/opt/My App/app\" --x"), QStringLiteral("/opt/My App/app")},
        {QStringLiteral("/opt/a\\ b/app"), QStringLiteral("/opt/a b/app")},
        {QStringLiteral("env A=1 B=2 app -f"), QStringLiteral("app")},
        {QStringLiteral("env"), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("\"unterminated"), QStringLiteral("unterminated")},
    };
    for (const auto &[exec, program] : cases)
        EXPECT_EQ(ProgramIdentifier::execProgram(exec), program) << exec.toStdString();
}

} // namespace
