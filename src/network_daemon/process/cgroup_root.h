// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Where the root of the cgroup v2 hierarchy is mounted according to the
// text of /proc/self/mountinfo, or empty when it is not.
QString cgroup2RootIn(const QByteArray &mountinfo);

struct CgroupRoot
{
    QString path;
    // Why there is none, when path is empty.
    QString error;
};

// The root of the cgroup v2 hierarchy: where the system mounted it, else a
// fresh mount at fallbackPath (which needs CAP_SYS_ADMIN).
CgroupRoot findOrMountCgroup2(const QString &fallbackPath);
