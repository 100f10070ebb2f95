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
// alone), looked for in the note segments the program headers name, as the
// loader sees them. Nothing when the file is not a whole 64-bit ELF file or
// carries no well-formed note. Bounded: a handful of small reads whatever
// the file holds, so a crafted file costs no more than a real one.
std::optional<Identity> readIdentityNote(int fd);
std::optional<Identity> readIdentityNote(const QString &path);

// The developer team of the running program, or nothing when it has none.
std::optional<QString> teamIdentifier();
