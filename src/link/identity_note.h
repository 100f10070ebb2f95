// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

// Who a program says it is: the identifier and developer team written into
// its ".note.kivimo" ELF note at build time. An empty team means unsigned.
struct Identity
{
    QString identifier;
    QString team;

    friend bool operator==(const Identity &, const Identity &) = default;
};

inline constexpr char IdentityNoteSection[] = ".note.kivimo";
inline constexpr char IdentityNoteOwner[] = "Kivimo";

// The note of the ELF file open on fd (read with pread, the offset is left
// alone). Nothing when the file is not ELF or carries no well-formed note.
std::optional<Identity> readIdentityNote(int fd);
std::optional<Identity> readIdentityNote(const QString &path);

// The developer team of the running program, or nothing when it has none.
std::optional<QString> teamIdentifier();
