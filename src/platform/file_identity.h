// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

// What tells one file from another that later took its name: its device and
// inode. A file renamed over another keeps its own.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at path now; none when there is none.
std::optional<FileIdentity> fileIdentity(const QString &path);
