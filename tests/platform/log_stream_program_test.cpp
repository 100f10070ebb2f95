// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/desktop/log_stream_program.h"

namespace {

TEST(LogStreamProgram, OurOwnBesideBinWhereverItRuns)
{
    EXPECT_EQ(logStreamProgram(QStringLiteral("/opt/kivimo/bin")),
              QStringLiteral("/opt/kivimo/lib/kivimo/kivimo-sensorlog"));
    EXPECT_EQ(logStreamProgram(QStringLiteral("/work/build/test/bin/")),
              QStringLiteral("/work/build/test/lib/kivimo/kivimo-sensorlog"));
    // Installed beside a system whose /usr/bin/log is some unrelated program.
    EXPECT_EQ(logStreamProgram(QStringLiteral("/usr/bin")), QStringLiteral("/usr/lib/kivimo/kivimo-sensorlog"));
}

} // namespace
