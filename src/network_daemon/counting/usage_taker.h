// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <sys/types.h>

#include <QList>
#include <QtGlobal>

// Who takes usage: a peer is served the flows of its own uid, and an
// administrator also those of the system accounts.
struct UsageTaker
{
    quint32 uid = 0;
    bool administrator = false;

    friend bool operator==(const UsageTaker &, const UsageTaker &) = default;
};

// The administrators' group: the first of "sudo", "wheel" and "admin" that
// exists; none when the system has none of them.
std::optional<gid_t> administratorsGroup();

// Root is an administrator whatever its groups; anyone else is one when the
// administrators' group is among its groups.
bool isAdministrator(quint32 uid, const QList<gid_t> &groups, std::optional<gid_t> administrators);

// The taker at the other end of a connected Unix socket, from the
// credentials the kernel recorded when it connected (SO_PEERCRED,
// SO_PEERGROUPS); none when they cannot be read.
std::optional<UsageTaker> peerTaker(int socketDescriptor, std::optional<gid_t> administrators);

// This process as a taker, with its effective credentials.
UsageTaker processTaker(std::optional<gid_t> administrators);
