// SPDX-License-Identifier: MIT
#include "shell/updates/update_setup.h"

#include <QVariant>

#include "core/identity/info_plist.h"

// A value is taken only when it has the expected type. A key of another type stays empty, the feed
// URL is parsed in strict mode, and the daily flag is on only for a real boolean true.
UpdateSetup UpdateSetup::read(const QString &infoPlistPath)
{
    const QVariantMap info = infoplist::read(infoPlistPath);
    UpdateSetup setup;
    const QVariant key = info.value(QLatin1String(PublicKeyKey));
    if (key.typeId() == QMetaType::QString)
        setup.publicKey = key.toString();
    const QVariant feed = info.value(QLatin1String(FeedUrlKey));
    if (feed.typeId() == QMetaType::QString)
        setup.feedUrl = QUrl(feed.toString(), QUrl::StrictMode);
    const QVariant daily = info.value(QLatin1String(DailyDefaultKey));
    setup.checksDailyByDefault = daily.typeId() == QMetaType::Bool && daily.toBool();
    return setup;
}
