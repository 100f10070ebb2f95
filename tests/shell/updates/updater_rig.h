// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "core/notify/notifier.h"
#include "loopback_http_server.h"
#include "shell/updates/updates.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/fake_notification_center.h"
#include "support/memory_defaults.h"
#include "support/recording_window_actions.h"
#include "test_keys.h"

// A build's Info.plist with these values; a value left empty is left out.
inline QByteArray infoPlist(const QString &publicKey, const QString &feedUrl, bool checksDaily = false)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>SUPublicEDKey</key><string>"
        + publicKey.toUtf8() + "</string>\n";
    if (!feedUrl.isEmpty())
        xml += "<key>SUFeedURL</key><string>" + feedUrl.toUtf8().replace("&", "&amp;") + "</string>\n";
    xml += checksDaily ? "<key>SUEnableAutomaticChecks</key><true/>\n" : "";
    return xml + "</dict>\n</plist>\n";
}

// A release as the server offers it: an archive and the feed that names it.
struct Release
{
    QString version = QStringLiteral("2.1");
    QString notes = QStringLiteral("Quieter reminders.\nThe timeline opens faster.");
    QByteArray archive;
    // Left out of the feed when 0, as in feeds signed before issue times.
    qint64 issued = 0;

    // The feed, its archive signed by archiveKey.
    QByteArray feed(const TestKey &archiveKey, const QString &archiveUrl) const
    {
        QJsonObject root{
            {QStringLiteral("version"), version},
            {QStringLiteral("notes"), notes},
            {QStringLiteral("archive"),
             QJsonObject{{QStringLiteral("url"), archiveUrl},
                         {QStringLiteral("size"), double(archive.size())},
                         {QStringLiteral("signature"), QString::fromLatin1(archiveKey.signArchive(archive))}}},
        };
        if (issued > 0)
            root.insert(QStringLiteral("issued"), double(issued));
        return QJsonDocument(root).toJson();
    }
};

// An updater over real parts: a loopback server, a key made for the test,
// an Info.plist in a temporary folder; doubles for the notification centre,
// the defaults, the clock and the windows.
struct UpdaterRig
{
    static constexpr char FeedPath[] = "/feed.json";
    static constexpr char SignaturePath[] = "/feed.json.sig";
    static constexpr char ArchivePath[] = "/kivimo-2.1.tar.gz";

    QTemporaryDir dir;
    LoopbackHttpServer server;
    TestKey key = TestKey::make();
    MemoryDefaults defaults;
    FakeClock clock{1'800'000'000};
    FakeNotificationCenter center;
    Notifier notifier{center, defaults, clock};
    RecordingWindowActions windows;
    QNetworkAccessManager network;
    std::unique_ptr<Updates> updates;

    UpdaterRig() { ensureCoreApplication(); }

    QString plistPath() const { return dir.filePath(QStringLiteral("Info.plist")); }

    // Makes the updater over an Info.plist with these values.
    Updates &make(const QString &publicKey, const QUrl &feedUrl, bool checksDaily = false,
                  const QString &version = QStringLiteral("0.1.0"))
    {
        QFile file(plistPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(infoPlist(publicKey, feedUrl.toString(), checksDaily));
        file.close();
        updates = std::make_unique<Updates>(defaults, notifier, windows, clock, network, plistPath(), version);
        return *updates;
    }
    // The updater with the test key and the server's feed.
    Updates &make() { return make(key.publicText(), server.url(QString::fromLatin1(FeedPath))); }

    // Serves release, its feed signed with the test key.
    void publish(const Release &release)
    {
        const QByteArray feed = release.feed(key, QString::fromLatin1(ArchivePath).mid(1));
        server.serve(QString::fromLatin1(FeedPath), feed);
        server.serve(QString::fromLatin1(SignaturePath), key.signFeed(feed));
        server.serve(QString::fromLatin1(ArchivePath), release.archive);
    }

    // Runs one check to its end; false when it never ended.
    bool check(bool userInitiated)
    {
        int ended = 0;
        const auto connection = QObject::connect(updates.get(), &Updates::checked, [&ended] { ++ended; });
        if (userInitiated)
            updates->checkNow();
        else
            updates->checkInBackground();
        const bool done = waitUntil([&ended] { return ended > 0; }, 15'000);
        QObject::disconnect(connection);
        return done;
    }
};
