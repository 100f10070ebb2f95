// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "network_daemon/process/cgroup_root.h"

namespace {

TEST(CgroupRoot, FindsTheMountOfTheWholeV2Hierarchy)
{
    struct Case
    {
        const char *mountinfo;
        const char *root;
    };
    const Case cases[] = {
        {"25 1 0:23 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n", "/sys/fs/cgroup"},
        // The hybrid layout: v1 controllers beside a v2 tree under unified/.
        {"30 25 0:26 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
         "31 25 0:27 / /sys/fs/cgroup/unified rw,relatime shared:10 - cgroup2 cgroup2 rw\n",
         "/sys/fs/cgroup/unified"},
        // A subtree bind-mounted elsewhere is not the root.
        {"40 1 0:23 /user.slice /mnt/slice rw - cgroup2 cgroup2 rw\n", ""},
        {"41 1 0:23 / /run/with\\040space rw - cgroup2 none rw\n", "/run/with space"},
        {"42 1 8:1 / / rw - ext4 /dev/sda1 rw\n", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cgroup2RootIn(c.mountinfo), QString::fromUtf8(c.root)) << c.mountinfo;
}

} // namespace
