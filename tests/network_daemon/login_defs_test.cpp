// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "network_daemon/process/login_defs.h"
#include "support/log_capture.h"

namespace {

// readFirstRegularUid takes the UID_MIN value in decimal or hex, such as 0x200 for 512, and skips
// comment lines and surrounding blanks. Zero counts. A missing, non-numeric or negative value
// gives 1000, as do other keys like UID_MINIMUM or SYS_UID_MIN, an empty file or a missing one.
TEST(LoginDefs, TheFirstRegularUidIsUidMinOrAThousand)
{
    const QList<std::pair<QByteArray, quint32>> cases{
        {"UID_MIN\t\t\t 1000\nUID_MAX 60000\n", 1000},
        {"# UID_MIN 10\n#UID_MIN 20\nUID_MIN 500\n", 500},
        {"  UID_MIN   0x200  \n", 512},
        {"UID_MIN 0\n", 0},
        {"UID_MIN\n", 1000},
        {"UID_MIN many\n", 1000},
        {"UID_MIN -5\n", 1000},
        {"UID_MINIMUM 5\nSYS_UID_MIN 100\n", 1000},
        {"", 1000},
    };
    QTemporaryDir dir;
    for (const auto &[text, uid] : cases) {
        const QString path = dir.filePath(QStringLiteral("login.defs"));
        QFile file(path);
        // Truncate lets each case overwrite the previous case's file at the same path.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_EQ(readFirstRegularUid(path), uid) << text.constData();
    }
    EXPECT_EQ(readFirstRegularUid(dir.filePath(QStringLiteral("missing"))), DefaultFirstRegularUid);
}

TEST(LoginDefs, AFileThatCannotBeReadGivesAThousandAndSaysSo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("login.defs"));
    // A directory stands where the file should be, so reading it fails.
    ASSERT_TRUE(QDir().mkpath(folder));
    LogCapture log;
    EXPECT_EQ(readFirstRegularUid(folder), DefaultFirstRegularUid);
    // Exactly one warning must be logged under the network-extension category.
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).type, QtWarningMsg);
}

} // namespace
