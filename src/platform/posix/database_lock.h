// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QString>

// An exclusive hold on a file next to the database, kept for the life of the
// process: one copy of the app per database, whichever session bus (or none)
// each copy sees. The kernel lets go of it when the process ends, however it
// ends, so a crash leaves nothing stale behind.
class DatabaseLock final
{
public:
    // Takes the lock of the database at databasePath (its path + ".lock"),
    // creating the folder and the file when missing. None when another
    // process holds it. A lock file that cannot be made at all is no reason
    // to stop: then a hold without a file is given, and the log says so.
    static std::unique_ptr<DatabaseLock> take(const QString &databasePath);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

private:
    explicit DatabaseLock(int fd);
    int m_fd = -1;
};
