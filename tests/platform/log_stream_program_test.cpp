// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/linux/log_stream_program.h"

namespace {

TEST(LogStreamProgram, TheSystemToolWhereThereIsOneElseOurOwnBesideBin)
{
    QTemporaryDir dir;
    const QString system = dir.filePath(QStringLiteral("log"));
    EXPECT_EQ(logStreamProgram(QStringLiteral("/opt/kivimo/bin"), system),
              QStringLiteral("/opt/kivimo/lib/kivimo/kivimo-sensorlog"));
    EXPECT_EQ(logStreamProgram(QStringLiteral("/work/build/test/bin/"), system),
              QStringLiteral("/work/build/test/lib/kivimo/kivimo-sensorlog"));
    QFile file(system);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(logStreamProgram(QStringLiteral("/opt/kivimo/bin"), system), system);
    // A folder of that name is no program.
    EXPECT_EQ(logStreamProgram(QStringLiteral("/opt/kivimo/bin"), dir.path()),
              QStringLiteral("/opt/kivimo/lib/kivimo/kivimo-sensorlog"));
}

} // namespace
