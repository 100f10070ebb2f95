// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include <QtGlobal>

#include "network_daemon/fallback/sock_diag_flow_source.h"

// The owner /proc gave a socket the kernel programs did not see created: the
// process holding it, the socket's user, and the version of the executable
// the process ran.
struct SocketOwner
{
    quint32 pid = 0;
    quint32 uid = 0;
    quint32 version = 0;
};

// The machine's TCP and UDP sockets, IPv4 and IPv6, through socket
// diagnostics: the sockets older than the kernel programs.
class SocketListing
{
public:
    struct Sockets
    {
        std::vector<SocketRecord> records;
        // Every listing answered.
        bool complete = true;
    };

    SocketListing() = default;
    ~SocketListing();
    SocketListing(const SocketListing &) = delete;
    SocketListing &operator=(const SocketListing &) = delete;

    void open();
    void close();
    bool isOpen() const { return m_socket >= 0; }
    Sockets list();
    // The cookie of the network namespace the listing sees; none when the
    // kernel does not say.
    std::optional<quint64> networkNamespace() const;

private:
    int m_socket = -1;
    quint32 m_sequence = 0;
};
