// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

// What this build says about updating itself, from its Info.plist: the
// public key that signs the feed ("SUPublicEDKey", base64 Ed25519), the
// feed's address ("SUFeedURL") and whether the daily check starts on
// ("SUEnableAutomaticChecks").
struct UpdateSetup
{
    static constexpr char PublicKeyKey[] = "SUPublicEDKey";
    static constexpr char FeedUrlKey[] = "SUFeedURL";
    static constexpr char DailyDefaultKey[] = "SUEnableAutomaticChecks";

    // Empty unless the list holds the key as a text.
    QString publicKey;
    QUrl feedUrl;
    bool checksDailyByDefault = false;

    // Updating is set up when a non-empty key text is there; nothing else
    // counts, not even a feed address.
    bool isOn() const { return !publicKey.isEmpty(); }

    // A missing or unreadable list reads as no setup at all.
    static UpdateSetup read(const QString &infoPlistPath);
};
