// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

#include <sys/types.h>

// The requirement each side of the usage link places on the other: the
// peer's identifier and its developer team.
QString requirementText(const QString &identifier, const QString &team);

struct Requirement
{
    QString identifier;
    QString team;
};

// Reads back exactly the form requirementText writes; anything else, or a
// value with a quote character in it, is no requirement.
std::optional<Requirement> parseRequirement(const QString &text);

// Whether the process pid runs a program that meets the requirement: its
// identity note names the required identifier and a non-empty team equal to
// the required one, and it is anchored (the executable and every directory
// above it are root-owned and writable by nobody else, so no other user can
// have put it there).
bool meetsRequirement(const QString &requirement, pid_t pid);

// Whether the process pid runs a program that only root can have put in
// place: the executable and every directory above it are root-owned and
// writable by nobody else.
bool runsAnchoredProgram(pid_t pid);

// Whether the daemon listening at socketPath, connected on socketDescriptor,
// meets the requirement, judged without looking into its process, which an
// ordinary user may not: it listens as root; its socket is root's, in a
// folder root owns and nobody else may write to; and program, the daemon
// installed with this app, is anchored and names the required identifier and
// team. Only root can have made such a socket, and root installed that
// program.
bool listenerMeetsRequirement(const QString &requirement, int socketDescriptor, const QString &socketPath,
                              const QString &program);
