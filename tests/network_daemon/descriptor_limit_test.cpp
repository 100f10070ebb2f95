// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "network_daemon/process/descriptor_limit.h"
#include "support/log_capture.h"

namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOneWithoutALogLine)
{
    struct rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t hard = limit.rlim_max;
    // Lowers the soft limit to 256, or to the hard limit if that is lower, so the call below has
    // something to raise.
    limit.rlim_cur = std::min<rlim_t>(hard, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    LogCapture log;
    EXPECT_TRUE(raiseDescriptorLimit());
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, hard);
    EXPECT_EQ(limit.rlim_max, hard);
    // Already there: nothing to do.
    EXPECT_TRUE(raiseDescriptorLimit());
    // The capture began before the first call, so neither the raise nor the second, no-op call may
    // log.
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
