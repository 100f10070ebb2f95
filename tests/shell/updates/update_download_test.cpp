// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

#include "shell/updates/update_model.h"
#include "support/log_capture.h"
#include "updater_rig.h"

namespace {

// Paths the rig's server answers for the feed, its signature and the archive.
const QString Feed = QString::fromLatin1(UpdaterRig::FeedPath);
const QString Signature = QString::fromLatin1(UpdaterRig::SignaturePath);
const QString Archive = QString::fromLatin1(UpdaterRig::ArchivePath);

// The fixed seed 17 gives the same bytes on every call of the same size, so two calls yield
// identical archives.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(17);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// An updater that has found 2.1, and the window's view model over it, with
// its downloads going to a folder not made yet.
struct DownloadRig
{
    UpdaterRig rig;
    Release release;
    // Not created here; files() lists nothing until the download makes the folder.
    QString folder = rig.dir.filePath(QStringLiteral("Downloads"));
    std::unique_ptr<UpdateModel> view;

    // The archive is signed with archiveKey (the build's key when none) and
    // served as answer (the archive itself when empty).
    explicit DownloadRig(const TestKey *archiveKey = nullptr, std::optional<LoopbackHttpServer::Answer> answer = {},
                         const QString &archivePath = Archive, qsizetype archiveSize = 1'000'000)
    {
        // The feed is always signed with the build's key, while the archive's own signature uses
        // archiveKey; mid(1) drops the path's leading slash.
        release.archive = randomBytes(archiveSize);
        const QByteArray feed = release.feed(archiveKey ? *archiveKey : rig.key, archivePath.mid(1));
        rig.server.serve(Feed, feed);
        rig.server.serve(Signature, rig.key.signFeed(feed));
        // An answer with an empty body gets the archive, so cases set only how it is sent.
        LoopbackHttpServer::Answer served = answer ? *answer : LoopbackHttpServer::Answer{};
        if (served.body.isEmpty())
            served.body = release.archive;
        rig.server.serve(archivePath, served);
        rig.make();
        // Built after rig.make(), since it needs rig.updates.
        view = std::make_unique<UpdateModel>(*rig.updates, rig.windows, rig.network,
                                             Calendar(QStringLiteral("UTC"), QStringLiteral("en_US")), folder);
    }

    // True only if the check succeeds and reports the release.
    bool found() { return rig.check(true) && rig.updates->found(); }

    bool download()
    {
        view->download();
        // Waits until the stage leaves downloading, up to 20 s.
        return waitUntil([this] { return view->stage() != UpdateModel::Stage::downloading; }, 20'000);
    }

    // Hidden files are listed too, so a leftover dot-file or part file would show.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

TEST(UpdateDownload, GoodArchiveIsKeptWithProgress)
{
    DownloadRig d;
    ASSERT_TRUE(d.found());
    QList<double> progress;
    // Records progress at each change: it must start at 0, end at 1, never go down and pass
    // through a value between.
    QObject::connect(d.view.get(), &UpdateModel::changed, [&] { progress << d.view->progress(); });
    LogCapture log;

    ASSERT_TRUE(d.download());

    EXPECT_EQ(d.view->stage(), UpdateModel::Stage::saved);
    const QString path = QDir(d.folder).filePath(QStringLiteral("kivimo-2.1.tar.gz"));
    EXPECT_EQ(d.files(), QStringList{QStringLiteral("kivimo-2.1.tar.gz")});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == d.release.archive);
    EXPECT_EQ(d.view->status(),
              QStringLiteral(
                  "Saved to %1. To install it, quit Kivimo, unpack the archive and follow the steps in its README.")
                  .arg(path));
    EXPECT_FALSE(d.view->statusIsProblem());
    // 1,000,000 bytes shows as "1 MB".
    EXPECT_EQ(d.view->progressText(), QStringLiteral("1 MB"));
    EXPECT_FALSE(d.view->canDownload());
    EXPECT_FALSE(d.view->showsDownload());

    ASSERT_GE(progress.size(), 3);
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 1);
    EXPECT_TRUE(std::any_of(progress.cbegin(), progress.cend(), [](double p) { return p > 0 && p < 1; }))
        << "progress shown along the way";
    EXPECT_TRUE(log.in(QStringLiteral("app")).isEmpty());
}

TEST(UpdateDownload, BadSignatureDeletesTheFileAndSaysSo)
{
    // A fresh key signs only the archive; the feed still checks out, so the archive signature
    // alone fails.
    const TestKey other = TestKey::make();
    DownloadRig d(&other);
    ASSERT_TRUE(d.found());
    LogCapture log;

    ASSERT_TRUE(d.download());

    EXPECT_EQ(d.view->stage(), UpdateModel::Stage::badSignature);
    EXPECT_TRUE(d.files().isEmpty()) << d.files().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(d.view->status(), QStringLiteral("The download did not carry Kivimo's signature, so it was deleted."));
    EXPECT_TRUE(d.view->statusIsProblem());
    EXPECT_TRUE(d.view->canDownload());
    EXPECT_EQ(d.view->downloadTitle(), QStringLiteral("Try Again"));
    EXPECT_EQ(log.in(QStringLiteral("app")).size(), 1);
}

TEST(UpdateDownload, FailureLeavesNothingAndSaysSo)
{
    struct Case
    {
        const char *name;
        std::function<LoopbackHttpServer::Answer(const QByteArray &archive)> answer;
    };
    const std::vector<Case> cases{
        {"longer than announced",
         [](const QByteArray &a) {
             // announceLength false: four extra bytes with no length, the closed connection ending
             // the body.
             return LoopbackHttpServer::Answer{a + "tail", false};
         }},
        {"cut off",
         [](const QByteArray &a) {
             // A length for the whole body is announced but only half is sent before closing.
             return LoopbackHttpServer::Answer{a, true, a.size() / 2};
         }},
        {"shorter", [](const QByteArray &a) { return LoopbackHttpServer::Answer{a.left(a.size() - 1)}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed and size give the rig's own archive, so each answer starts from the real
        // bytes.
        DownloadRig d(nullptr, c.answer(randomBytes(1'000'000)));
        ASSERT_TRUE(d.found());
        LogCapture log;

        ASSERT_TRUE(d.download());

        EXPECT_EQ(d.view->stage(), UpdateModel::Stage::failed);
        EXPECT_TRUE(d.files().isEmpty()) << d.files().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(d.view->status(), QStringLiteral("The download failed. Check your connection and try again."));
        EXPECT_EQ(d.view->downloadTitle(), QStringLiteral("Try Again"));
        EXPECT_EQ(log.in(QStringLiteral("app")).size(), 1);
    }
}

// A file of the same name in the download folder is never overwritten.
TEST(UpdateDownload, TakenNamesGetANumber)
{
    DownloadRig d;
    ASSERT_TRUE(d.found());
    ASSERT_TRUE(QDir().mkpath(d.folder));
    // A file already at the plain name; the download takes " (2)" and this file keeps its content.
    QFile mine(QDir(d.folder).filePath(QStringLiteral("kivimo-2.1.tar.gz")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own");
    mine.close();

    ASSERT_TRUE(d.download());

    EXPECT_EQ(d.view->stage(), UpdateModel::Stage::saved);
    QStringList files = d.files();
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("kivimo-2.1 (2).tar.gz"), QStringLiteral("kivimo-2.1.tar.gz")}));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("the user's own"));
}

// Links planted in the download folder are never written through: taken
// names are skipped, a linked folder is refused, and nothing lands outside.
TEST(UpdateDownload, PlantedLinksAreNeverFollowed)
{
    {
        SCOPED_TRACE("links named as the archive and its part file");
        DownloadRig d;
        ASSERT_TRUE(d.found());
        const QString outside = d.rig.dir.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(d.folder));
        const QDir folder(d.folder);
        // Links at the final name and at the " (2)" part file both point outside; both names are
        // skipped and the archive lands as " (3)".
        ASSERT_TRUE(
            QFile::link(outside + QStringLiteral("/archive"), folder.filePath(QStringLiteral("kivimo-2.1.tar.gz"))));
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/part"),
                                folder.filePath(QStringLiteral("kivimo-2.1 (2).tar.gz.part"))));

        ASSERT_TRUE(d.download());

        EXPECT_EQ(d.view->stage(), UpdateModel::Stage::saved);
        EXPECT_TRUE(QDir(outside).isEmpty());
        const QFileInfo saved(folder.filePath(QStringLiteral("kivimo-2.1 (3).tar.gz")));
        EXPECT_TRUE(saved.isFile() && !saved.isSymLink() && saved.size() == d.release.archive.size());
        // The planted link is left where it was.
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("kivimo-2.1.tar.gz"))).isSymLink());
    }
    {
        SCOPED_TRACE("the folder itself a link");
        DownloadRig d;
        ASSERT_TRUE(d.found());
        const QString outside = d.rig.dir.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(outside));
        // The download folder is itself a link; the download fails with one log line and nothing
        // lands outside.
        ASSERT_TRUE(QFile::link(outside, d.folder));
        LogCapture log;

        ASSERT_TRUE(d.download());

        EXPECT_EQ(d.view->stage(), UpdateModel::Stage::failed);
        EXPECT_TRUE(QDir(outside).isEmpty());
        EXPECT_EQ(log.in(QStringLiteral("app")).size(), 1);
    }
}

// The archive's name comes from the feed: anything out of the ordinary in it
// gives the plain name, and a refused archive leaves nothing of itself.
TEST(UpdateDownload, ArchiveNamesAreCleaned)
{
    const TestKey other = TestKey::make();
    struct Case
    {
        const char *path;
        const char *saved;
    };
    // Percent-encoded NUL, traversal, leading dot and newline in the feed's path. Most give the
    // plain name "Kivimo-2.1"; the traversal case keeps only "kivimo.tar.gz".
    for (const Case &c :
         {Case{"/kivimo-2.1.tar.gz%00.txt", "Kivimo-2.1"}, Case{"/..%2F..%2Fkivimo.tar.gz", "kivimo.tar.gz"},
          Case{"/.hidden.tar.gz", "Kivimo-2.1"}, Case{"/kivimo%0A2.1.tar.gz", "Kivimo-2.1"},
          Case{"/kivimo-2.1.tar.gz", "kivimo-2.1.tar.gz"}}) {
        SCOPED_TRACE(c.path);
        for (const bool signedWell : {true, false}) {
            // Each path runs signed well and badly, with a 10,000-byte archive.
            DownloadRig d(signedWell ? nullptr : &other, std::nullopt, QString::fromLatin1(c.path), 10'000);
            ASSERT_TRUE(d.found());
            ASSERT_TRUE(d.download());
            if (signedWell) {
                EXPECT_EQ(d.view->stage(), UpdateModel::Stage::saved);
                EXPECT_EQ(d.files(), QStringList{QString::fromLatin1(c.saved)});
            } else {
                EXPECT_EQ(d.view->stage(), UpdateModel::Stage::badSignature);
                EXPECT_TRUE(d.files().isEmpty()) << d.files().join(QLatin1Char(' ')).toStdString();
            }
            // Nothing named "kivimo" may appear in the rig's directory above the folder, as a
            // traversal would leave.
            EXPECT_TRUE(QDir(d.rig.dir.path()).entryList(QDir::Files).filter(QStringLiteral("kivimo")).isEmpty());
        }
    }
}

// A download can be cancelled, and one that drips ends by its deadline;
// either way nothing of it stays.
TEST(UpdateDownload, CancelledOrDrippingDownloadsLeaveNothing)
{
    LoopbackHttpServer::Answer drip;
    // One byte every 50 ms makes 10,000 bytes take about 500 s, so the download is still running
    // when cancelled or when its deadline hits.
    drip.dripMs = 50;
    {
        SCOPED_TRACE("cancelled");
        DownloadRig d(nullptr, drip, Archive, 10'000);
        ASSERT_TRUE(d.found());
        d.view->download();
        ASSERT_TRUE(d.view->canCancel());
        // Waits for some bytes so the cancel lands mid-download.
        ASSERT_TRUE(waitUntil([&] { return d.view->progress() > 0; }, 10'000));
        LogCapture log;

        d.view->cancelDownload();

        EXPECT_EQ(d.view->stage(), UpdateModel::Stage::cancelled);
        EXPECT_FALSE(d.view->canCancel());
        EXPECT_TRUE(d.view->canDownload());
        EXPECT_EQ(d.view->downloadTitle(), QStringLiteral("Try Again"));
        EXPECT_EQ(d.view->status(), QStringLiteral("The download was cancelled, and nothing of it was kept."));
        EXPECT_TRUE(d.files().isEmpty()) << d.files().join(QLatin1Char(' ')).toStdString();
        // Cancelling writes no log line in any category.
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        SCOPED_TRACE("dripping");
        DownloadRig d(nullptr, drip, Archive, 10'000);
        ASSERT_TRUE(d.found());
        // The log message below shows the second limit as the 1.5 s deadline the dripping download
        // misses.
        d.view->setDownloadLimits(FetchLimits{1'000, 1'500});
        LogCapture log;

        ASSERT_TRUE(d.download());

        EXPECT_EQ(d.view->stage(), UpdateModel::Stage::failed);
        EXPECT_TRUE(d.files().isEmpty()) << d.files().join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
        EXPECT_TRUE(log.in(QStringLiteral("app")).at(0).message.contains(QLatin1String("not done within 1.5 s")))
            << log.in(QStringLiteral("app")).at(0).message.toStdString();
    }
}

// The user's check answers in the window whatever happens: while it runs,
// when nothing is new, and when it fails.
TEST(UpdateModel, AnswersTheUsersCheck)
{
    DownloadRig d;
    LoopbackHttpServer::Answer withheld;
    withheld.withhold = true;
    // The feed request is never answered, so the check runs until its fetch limits end it.
    d.rig.server.serve(Feed, withheld);
    d.rig.updates->setFetchLimits(FetchLimits{500, 1'000});

    // A user's check opens the update window at once and shows the checking heading before any
    // answer.
    d.rig.updates->checkNow();
    EXPECT_EQ(d.rig.windows.asked, QStringList{QStringLiteral("open:update")});
    EXPECT_EQ(d.view->heading(), QStringLiteral("Checking for updates…"));
    EXPECT_EQ(d.view->versionText(), QStringLiteral("You have version 0.1.0."));
    EXPECT_EQ(d.view->status(), QString());
    EXPECT_FALSE(d.view->statusIsProblem());

    // Waits up to 10 s for the withheld check to give up.
    ASSERT_TRUE(waitUntil([&] { return !d.rig.updates->checking(); }, 10'000));
    EXPECT_EQ(d.view->heading(), QStringLiteral("Update check failed"));
    EXPECT_EQ(d.view->versionText(), QStringLiteral("You have version 0.1.0."));
    EXPECT_EQ(d.view->status(),
              QStringLiteral("Kivimo couldn't reach the update server. Check your connection and try again."));
    EXPECT_TRUE(d.view->statusIsProblem());
    EXPECT_FALSE(d.view->canDownload());

    // A scheduled check that fails changes nothing the user sees.
    d.rig.windows.asked.clear();
    // A background check fails the same way but asks the windows for nothing.
    d.rig.updates->checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return !d.rig.updates->checking(); }, 10'000));
    EXPECT_TRUE(d.rig.windows.asked.isEmpty());
}

TEST(UpdateModel, TextsFollowWhatWasFound)
{
    DownloadRig d;
    // Before any check the view says up to date and offers no download.
    EXPECT_FALSE(d.view->hasUpdate());
    EXPECT_EQ(d.view->heading(), QStringLiteral("You're up to date"));
    EXPECT_EQ(d.view->versionText(), QStringLiteral("Kivimo 0.1.0 is the newest version."));
    EXPECT_FALSE(d.view->canDownload());
    EXPECT_EQ(d.view->status(), QString());

    ASSERT_TRUE(d.found());
    EXPECT_TRUE(d.view->hasUpdate());
    EXPECT_EQ(d.view->heading(), QStringLiteral("Kivimo 2.1 is here"));
    EXPECT_EQ(d.view->versionText(), QStringLiteral("You have version 0.1.0."));
    EXPECT_EQ(d.view->notes(), d.release.notes);
    EXPECT_TRUE(d.view->canDownload());
    EXPECT_TRUE(d.view->showsDownload());
    EXPECT_EQ(d.view->downloadTitle(), QStringLiteral("Download"));
    EXPECT_FALSE(d.view->showsProgress());
    // Before downloading, the status names the folder the archive will go to.
    EXPECT_EQ(d.view->status(), QStringLiteral("The download goes to %1.").arg(d.folder));

    // Closing asks the window actions to close the update window.
    d.view->close();
    EXPECT_EQ(d.rig.windows.asked.last(), QStringLiteral("close:update"));
}

} // namespace
