// SPDX-License-Identifier: MIT
// Loopback traffic of known size from a program of known path, for the flow
// source tests:
//   tcp <port> <connections> <bytes> [address]
//                                     short-lived children, each connecting,
//                                     sending bytes and closing at once
//   udp <port> <bytes> <datagram>     datagrams from an unconnected socket,
//                                     each awaiting its echo
//   resolve <dns> <name> <port> <bytes>
//                                     asks the DNS server at address dns
//                                     (port 53) for name, connects to the
//                                     address of the answer's last record
//                                     and sends bytes
//   hold <count>                      opens count idle UDP sockets, prints
//                                     "held <n>" and keeps them until its
//                                     input closes
//   churn                             opens and closes TCP and UDP sockets
//                                     in a loop, printing "churning" first,
//                                     until its input closes
//   claim <port> <address> [netns]    listens at address and port (in a
//                                     user and network namespace of its own
//                                     with netns), connects there once and
//                                     sends a byte, prints "claimed", and
//                                     waits until its input closes
//   upload-wait <port> <bytes>        connects, sends bytes, closes, prints
//                                     "uploaded" and waits until its input
//                                     closes
//   upload-pause <port> <bytes> send|close
//                                     connects (and with close sends bytes),
//                                     prints "connected", waits for a byte
//                                     on its input, then (with send) sends
//                                     bytes, closes and ends
//   upload-steps <port> <bytes>       connects, prints "connected", then
//                                     sends bytes and prints "sent" for each
//                                     byte on its input; closes at its end
//   upload-exec <port> <bytes> <program> [arguments]
//                                     connects, sends bytes, closes, then
//                                     runs program in its own process
//   flood53                           in a user and network namespace of its
//                                     own, sends datagrams from port 53 to
//                                     itself, prints "flooding" and goes on
//                                     until its input closes
//   handshake <port> <connections> <bytes> cookieless|plain
//                                     connections one after another from
//                                     127.0.0.21 to .24 in turn, each sending
//                                     half of bytes with its connection
//                                     request (cookieless: Fast Open without
//                                     a cookie) and the rest once connected
//   handshake-sink fastopen|plain|defer <connections> <command...>
//                                     as root, in a network namespace of its
//                                     own with Fast Open for servers: a TCP
//                                     server (with Fast Open, none, or a
//                                     deferred accept) that runs command,
//                                     {port} in it replaced by its port,
//                                     reads connections to their end and
//                                     prints "received <n>" and the
//                                     command's exit code
//   mptcp <port> <bytes>              connects over MPTCP (to either kind of
//                                     server), sends bytes and closes
//   udplite <bytes> <datagram>        UDP-Lite datagrams to a socket of its
//                                     own on loopback, each read there
//   ping <count> <size>               in a user and network namespace of its
//                                     own, echo requests through a ping
//                                     socket to its loopback, each awaiting
//                                     its reply
//   udp6 routing|hop-by-hop <bytes> <datagram>
//                                     UDP over IPv6 to ::1 with a routing
//                                     header (type 4), or, in a user and
//                                     network namespace of its own, a
//                                     hop-by-hop header, each read there
//   hold-upload-exec <count> <port> <bytes> <program> [arguments]
//                                     opens count idle UDP sockets, connects,
//                                     sends bytes and runs program in its
//                                     own process with the connection open
//   hold-serve <count> <bytes>        opens count idle UDP sockets, then
//                                     listens on loopback, connects there,
//                                     sends bytes, reads them all on the
//                                     accepted end and ends at once
//   hosts <count>                     a UDP socket each sending one byte to
//                                     count distinct loopback addresses
//   hoard <processes> <descriptors>   processes (this one among them) each
//                                     holding descriptors copies of one
//                                     descriptor; prints "hoarding <n>" and
//                                     keeps them until its input closes
//   in-flight <listeners> <bytes>     fills its user's share of listeners
//                                     (listeners, each sent a connection
//                                     request), then on one more listener
//                                     accepts connections, passes each
//                                     accepted socket over a socket pair
//                                     (SCM_RIGHTS) and closes it, so that no
//                                     process holds it, and sends it bytes;
//                                     prints "in flight <n>" after 16 such,
//                                     then makes another every 100 ms (200
//                                     at most) until its input closes
//   sink [address] | echo             a TCP server reading every connection
//   | sink-mptcp                      to its end, or a UDP echo, on loopback
//                                     (sink-mptcp: an MPTCP server);
//                                     prints "port <n>", serves until its
//                                     input closes, prints "received <n>"
// Prints "done" and ends 0 when all went through.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An IPv4 or IPv6 address with port.
struct Endpoint
{
    sockaddr_storage storage = {};
    socklen_t size = 0;
    int family() const { return storage.ss_family; }
    const sockaddr *address() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *address() { return reinterpret_cast<sockaddr *>(&storage); }
};

Endpoint loopback(int port, const char *host = "127.0.0.1")
{
    Endpoint endpoint;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&endpoint.storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&endpoint.storage);
    if (::inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        endpoint.size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        endpoint.size = sizeof *v6;
    }
    return endpoint;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The connection's descriptor, bytes sent over it; -1 on failure.
int connectAndSend(int port, size_t bytes, const char *host = "127.0.0.1", int protocol = 0)
{
    const Endpoint endpoint = loopback(port, host);
    const int fd = ::socket(endpoint.family(), SOCK_STREAM, protocol);
    if (fd < 0 || ::connect(fd, endpoint.address(), endpoint.size) != 0)
        return -1;
    const std::vector<char> data(bytes, 'k');
    if (!sendAll(fd, data.data(), data.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectOnce(int port, size_t bytes, const char *host = "127.0.0.1", int protocol = 0)
{
    const int fd = connectAndSend(port, bytes, host, protocol);
    if (fd < 0)
        return 1;
    ::close(fd);
    return 0;
}

int uploadWithPause(int port, size_t bytes, bool beforeSending)
{
    const Endpoint endpoint = loopback(port);
    const int fd = ::socket(endpoint.family(), SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, endpoint.address(), endpoint.size) != 0)
        return 1;
    const std::vector<char> data(bytes, 'k');
    if (!beforeSending && !sendAll(fd, data.data(), data.size()))
        return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) != 1)
        return 1;
    if (beforeSending && !sendAll(fd, data.data(), data.size()))
        return 1;
    ::close(fd);
    return 0;
}

int uploadInSteps(int port, size_t bytes)
{
    const Endpoint endpoint = loopback(port);
    const int fd = ::socket(endpoint.family(), SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, endpoint.address(), endpoint.size) != 0)
        return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    const std::vector<char> data(bytes, 'u');
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) == 1) {
        if (!sendAll(fd, data.data(), data.size()))
            return 1;
        std::printf("sent\n");
        std::fflush(stdout);
    }
    ::close(fd);
    return 0;
}

int shortConnections(int port, int connections, size_t bytes, const char *host)
{
    constexpr int Parallel = 8;
    int running = 0;
    int failed = 0;
    for (int i = 0; i < connections; ++i) {
        if (running == Parallel) {
            int status = 0;
            if (::wait(&status) > 0)
                failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            --running;
        }
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(connectOnce(port, bytes, host));
        if (child < 0)
            return 1;
        ++running;
    }
    for (; running > 0; --running) {
        int status = 0;
        if (::wait(&status) > 0)
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (failed != 0) {
        std::fprintf(stderr, "%d connections failed\n", failed);
        return 1;
    }
    return 0;
}

int datagrams(int port, size_t bytes, size_t datagram)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 1;
    const Endpoint endpoint = loopback(port);
    std::vector<char> data(datagram, 'q');
    std::vector<char> echo(datagram);
    for (size_t sent = 0; sent < bytes;) {
        const size_t size = std::min(datagram, bytes - sent);
        if (::sendto(fd, data.data(), size, 0, endpoint.address(), endpoint.size) != ssize_t(size))
            return 1;
        sent += size;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) != 1 || ::recv(fd, echo.data(), echo.size(), 0) != ssize_t(size))
            return 1;
    }
    ::close(fd);
    return 0;
}

// A query for name's IPv4 address; the answer's last four bytes are the
// address of its last record.
int resolveAndConnect(const char *server, const std::string &name, int port, size_t bytes)
{
    std::string query("\x4b\x49\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    size_t start = 0;
    while (start <= name.size()) {
        const size_t dot = std::min(name.find('.', start), name.size());
        query += char(dot - start);
        query += name.substr(start, dot - start);
        start = dot + 1;
    }
    query += std::string("\x00\x00\x01\x00\x01", 5);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const Endpoint endpoint = loopback(53, server);
    if (fd < 0 || ::sendto(fd, query.data(), query.size(), 0, endpoint.address(), endpoint.size) < 0)
        return 1;
    pollfd wait{fd, POLLIN, 0};
    unsigned char answer[1500];
    const ssize_t n = ::poll(&wait, 1, 5000) == 1 ? ::recv(fd, answer, sizeof answer, 0) : -1;
    ::close(fd);
    if (n < 16)
        return 1;
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, answer + n - 4, host, sizeof host);
    return connectOnce(port, bytes, host);
}

bool ownNetwork();

// Datagrams of a protocol of type from one socket of its own to another on
// host, each read there unless answered is false; options set on the
// sender first.
int datagramsToSelf(int family, int protocol, const char *host, size_t bytes, size_t datagram, bool answered,
                    int level = 0, int option = 0, const void *value = nullptr, socklen_t valueSize = 0)
{
    Endpoint endpoint = loopback(0, host);
    const int to = ::socket(family, SOCK_DGRAM, protocol);
    const int from = ::socket(family, SOCK_DGRAM, protocol);
    if (to < 0 || from < 0 || ::bind(to, endpoint.address(), endpoint.size) != 0
        || ::getsockname(to, endpoint.address(), &endpoint.size) != 0) {
        std::perror("socket");
        return 1;
    }
    if (value && ::setsockopt(from, level, option, value, valueSize) != 0) {
        std::perror("setsockopt");
        return 1;
    }
    std::vector<char> data(datagram, 'l');
    std::vector<char> sink(datagram + 1);
    for (size_t sent = 0; sent < bytes;) {
        const size_t size = std::min(datagram, bytes - sent);
        if (::sendto(from, data.data(), size, 0, endpoint.address(), endpoint.size) != ssize_t(size)) {
            std::perror("sendto");
            return 1;
        }
        sent += size;
        pollfd wait{to, POLLIN, 0};
        if (answered && (::poll(&wait, 1, 5000) != 1 || ::recv(to, sink.data(), sink.size(), 0) != ssize_t(size)))
            return 1;
    }
    return 0;
}

int udp6(const std::string &header, size_t bytes, size_t datagram)
{
    if (header == "routing") {
        // A segment routing header of one segment, the destination itself,
        // none left: allowed to any user.
        unsigned char routing[24] = {};
        routing[1] = 2;
        routing[2] = 4;
        ::inet_pton(AF_INET6, "::1", routing + 8);
        return datagramsToSelf(AF_INET6, 0, "::1", bytes, datagram, false, IPPROTO_IPV6, IPV6_RTHDR, routing,
                               sizeof routing);
    }
    if (header != "hop-by-hop")
        return 2;
    // Options need CAP_NET_RAW, which a namespace of its own gives.
    if (!ownNetwork()) {
        std::printf("refused %s\n", std::strerror(errno));
        return 3;
    }
    const unsigned char padding[8] = {0, 0, 1, 4, 0, 0, 0, 0};
    return datagramsToSelf(AF_INET6, 0, "::1", bytes, datagram, true, IPPROTO_IPV6, IPV6_HOPOPTS, padding,
                           sizeof padding);
}

int ping(int count, size_t size)
{
    // Ping sockets for the namespace's own root, which the user is.
    const std::string user = std::to_string(::getuid());
    const std::string group = std::to_string(::getgid());
    if (!ownNetwork()) {
        std::printf("refused %s\n", std::strerror(errno));
        return 3;
    }
    const auto write = [](const char *path, const std::string &text) {
        FILE *file = std::fopen(path, "w");
        return file && std::fputs(text.c_str(), file) >= 0 && std::fclose(file) == 0;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + user + " 1")
        || !write("/proc/self/gid_map", "0 " + group + " 1") || !write("/proc/sys/net/ipv4/ping_group_range", "0 0")) {
        std::printf("refused ping sockets\n");
        return 3;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    const Endpoint endpoint = loopback(0);
    if (fd < 0) {
        std::printf("refused %s\n", std::strerror(errno));
        return 3;
    }
    // An echo request: type 8, the rest filled in by the kernel.
    std::vector<char> request(size + 8, 'p');
    std::memset(request.data(), 0, 8);
    request[0] = 8;
    std::vector<char> reply(request.size() + 64);
    for (int i = 0; i < count; ++i) {
        if (::sendto(fd, request.data(), request.size(), 0, endpoint.address(), endpoint.size)
            != ssize_t(request.size()))
            return 1;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) != 1 || ::recv(fd, reply.data(), reply.size(), 0) != ssize_t(request.size()))
            return 1;
    }
    return 0;
}

void waitForInputEnd()
{
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {}
}

std::vector<int> openIdle(int count)
{
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    return held;
}

// Listens on loopback, sends bytes to itself there and reads them on the
// accepted end.
int serveOnce(size_t bytes)
{
    Endpoint endpoint = loopback(0);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, endpoint.address(), endpoint.size) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, endpoint.address(), &endpoint.size) != 0)
        return 1;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0 || ::connect(client, endpoint.address(), endpoint.size) != 0)
        return 1;
    const int accepted = ::accept(listener, nullptr, nullptr);
    if (accepted < 0)
        return 1;
    std::thread reader([&] {
        std::vector<char> buffer(64 * 1024);
        for (size_t got = 0; got < bytes;) {
            const ssize_t n = ::recv(accepted, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            got += size_t(n);
        }
    });
    const std::vector<char> data(bytes, 's');
    const bool sent = sendAll(client, data.data(), data.size());
    reader.join();
    ::close(client);
    ::close(accepted);
    ::close(listener);
    return sent ? 0 : 1;
}

int holdSockets(int count)
{
    const std::vector<int> held = openIdle(count);
    std::printf("held %zu\n", held.size());
    std::fflush(stdout);
    waitForInputEnd();
    return 0;
}

int churnSockets()
{
    std::printf("churning\n");
    std::fflush(stdout);
    for (;;) {
        for (int i = 0; i < 1000; ++i)
            ::close(::socket(AF_INET, i % 2 ? SOCK_STREAM : SOCK_DGRAM, 0));
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char byte;
        if (::poll(&input, 1, 0) == 1 && ::read(STDIN_FILENO, &byte, 1) <= 0)
            return 0;
    }
}

int distinctHosts(int count)
{
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return 1;
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = htonl((127u << 24) | ((1u + unsigned(i) / 65536) << 16) | (unsigned(i) & 0xffff));
        ::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        ::close(fd);
    }
    return 0;
}

int hoard(int processes, int descriptors)
{
    int ready[2];
    if (processes < 1 || ::pipe(ready) != 0)
        return 1;
    const auto holdCopies = [&] {
        for (int i = 0; i < descriptors; ++i) {
            if (::dup(ready[0]) < 0)
                return false;
        }
        return true;
    };
    std::vector<pid_t> children;
    for (int i = 1; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool held = holdCopies();
            (void)!::write(ready[1], held ? "h" : "f", 1);
            waitForInputEnd();
            ::_exit(0);
        }
        if (child < 0)
            return 1;
        children.push_back(child);
    }
    bool held = holdCopies();
    for (size_t i = 0; i < children.size(); ++i) {
        char byte = 0;
        held = ::read(ready[0], &byte, 1) == 1 && byte == 'h' && held;
    }
    if (!held)
        return 1;
    std::printf("hoarding %lld\n", static_cast<long long>(processes) * descriptors);
    std::fflush(stdout);
    waitForInputEnd();
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return 0;
}

// A listening socket on loopback, or -1.
int listenOnLoopback(Endpoint &endpoint)
{
    endpoint = loopback(0);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, endpoint.address(), endpoint.size) != 0 || ::listen(listener, 64) != 0
        || ::getsockname(listener, endpoint.address(), &endpoint.size) != 0)
        return -1;
    return listener;
}

int inFlight(int listeners, size_t bytes)
{
    std::vector<int> held;
    for (int i = 0; i < listeners; ++i) {
        Endpoint endpoint;
        const int listener = listenOnLoopback(endpoint);
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0 || client < 0 || ::connect(client, endpoint.address(), endpoint.size) != 0)
            return 1;
        held.push_back(listener);
        held.push_back(client);
    }
    Endpoint endpoint;
    const int listener = listenOnLoopback(endpoint);
    int pair[2];
    if (listener < 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 1;
    const std::vector<char> data(bytes, 'f');
    const auto passOne = [&] {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || ::connect(client, endpoint.address(), endpoint.size) != 0)
            return false;
        held.push_back(client);
        const int accepted = ::accept(listener, nullptr, nullptr);
        if (accepted < 0)
            return false;
        char byte = 'p';
        iovec one{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message = {};
        message.msg_iov = &one;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &accepted, sizeof(int));
        const bool passed = ::sendmsg(pair[0], &message, MSG_DONTWAIT) == 1;
        ::close(accepted);
        return passed && sendAll(client, data.data(), data.size());
    };
    for (int i = 0; i < 16; ++i) {
        if (!passOne())
            return 1;
    }
    std::printf("in flight %d\n", 16);
    std::fflush(stdout);
    for (int more = 0;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char byte;
        if (::poll(&input, 1, 100) == 1 && ::read(STDIN_FILENO, &byte, 1) <= 0)
            return 0;
        if (more < 200 && passOne())
            ++more;
    }
}

int claim(int port, const char *host, bool ownNamespace)
{
    if (ownNamespace && !ownNetwork()) {
        std::printf("refused %s\n", std::strerror(errno));
        std::fflush(stdout);
        return 3;
    }
    const Endpoint endpoint = loopback(port, host);
    const int fd = ::socket(endpoint.family(), SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, endpoint.address(), endpoint.size) != 0 || ::listen(fd, 8) != 0) {
        std::printf("refused %s\n", std::strerror(errno));
        std::fflush(stdout);
        return 3;
    }
    // A connection request makes the listener known.
    const int client = ::socket(endpoint.family(), SOCK_STREAM, 0);
    if (client < 0 || ::connect(client, endpoint.address(), endpoint.size) != 0 || !sendAll(client, "c", 1))
        return 1;
    const int accepted = ::accept(fd, nullptr, nullptr);
    char byte;
    if (accepted < 0 || ::recv(accepted, &byte, 1, 0) != 1)
        return 1;
    std::printf("claimed\n");
    std::fflush(stdout);
    waitForInputEnd();
    return 0;
}

// Brings up the loopback of a network namespace just made.
bool loopbackUp()
{
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request = {};
    std::strcpy(request.ifr_name, "lo");
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    const bool up = control >= 0 && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    ::close(control);
    return up;
}

bool ownNetwork()
{
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && loopbackUp();
}

int flood53()
{
    if (!ownNetwork()) {
        std::printf("refused %s\n", std::strerror(errno));
        std::fflush(stdout);
        return 3;
    }
    const Endpoint server = loopback(53);
    const Endpoint target = loopback(5353);
    const int from = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int to = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (from < 0 || to < 0 || ::bind(from, server.address(), server.size) != 0
        || ::bind(to, target.address(), target.size) != 0)
        return 1;
    // An answer-shaped datagram: an id, the response bit, one question.
    std::vector<char> answer(1400, 0);
    answer[2] = char(0x81);
    answer[3] = char(0x80);
    answer[5] = 1;
    std::printf("flooding\n");
    std::fflush(stdout);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    std::vector<char> sink(2048);
    while (::poll(&input, 1, 0) == 0) {
        for (int i = 0; i < 64; ++i) {
            ::sendto(from, answer.data(), answer.size(), MSG_DONTWAIT, target.address(), target.size);
            ::recv(to, sink.data(), sink.size(), MSG_DONTWAIT);
        }
    }
    return 0;
}

int handshakeConnections(int port, int connections, size_t bytes, bool cookieless)
{
    const Endpoint server = loopback(port);
    const std::vector<char> data(bytes, 'h');
    const size_t first = bytes / 2;
    for (int i = 0; i < connections; ++i) {
        const std::string from = "127.0.0." + std::to_string(21 + i % 4);
        const Endpoint local = loopback(0, from.c_str());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        if (fd < 0 || ::bind(fd, local.address(), local.size) != 0)
            return 1;
        if (cookieless) {
            if (::setsockopt(fd, IPPROTO_TCP, TCP_FASTOPEN_NO_COOKIE, &on, sizeof on) != 0
                || ::sendto(fd, data.data(), first, MSG_FASTOPEN | MSG_NOSIGNAL, server.address(), server.size)
                    != ssize_t(first))
                return 1;
        } else if (::connect(fd, server.address(), server.size) != 0 || !sendAll(fd, data.data(), first)) {
            return 1;
        }
        if (!sendAll(fd, data.data() + first, bytes - first))
            return 1;
        ::shutdown(fd, SHUT_WR);
        // The server read it all when it closes.
        char byte;
        while (::recv(fd, &byte, 1, 0) > 0) {}
        ::close(fd);
    }
    return 0;
}

int handshakeSink(const std::string &kind, int connections, char **command)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("refused %s\n", std::strerror(errno));
        return 3;
    }
    if (!loopbackUp())
        return 1;
    // Clients, servers with the option, and servers taking data without a
    // cookie.
    FILE *fastOpen = std::fopen("/proc/sys/net/ipv4/tcp_fastopen", "w");
    if (!fastOpen || std::fputs("515", fastOpen) < 0 || std::fclose(fastOpen) != 0)
        return 1;
    Endpoint endpoint = loopback(0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int queue = 64;
    const int seconds = 30;
    if (fd < 0 || ::bind(fd, endpoint.address(), endpoint.size) != 0
        || (kind == "fastopen" && ::setsockopt(fd, IPPROTO_TCP, TCP_FASTOPEN, &queue, sizeof queue) != 0)
        || (kind == "defer" && ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) != 0)
        || ::listen(fd, 64) != 0 || ::getsockname(fd, endpoint.address(), &endpoint.size) != 0)
        return 1;
    const std::string port = std::to_string(ntohs(reinterpret_cast<const sockaddr_in *>(&endpoint.storage)->sin_port));
    std::vector<std::string> words;
    for (char **word = command; *word; ++word)
        words.push_back(std::string(*word) == "{port}" ? port : *word);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0)
        return 1;
    long long received = 0;
    std::vector<char> buffer(64 * 1024);
    for (int i = 0; i < connections; ++i) {
        const int connection = ::accept(fd, nullptr, nullptr);
        for (ssize_t n; connection >= 0 && (n = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;)
            received += n;
        if (connection >= 0)
            ::close(connection);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("received %lld\nclient %d\n", received, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::fflush(stdout);
    ::close(fd);
    return 0;
}

int serve(int type, const char *host = "127.0.0.1", int protocol = 0)
{
    Endpoint endpoint = loopback(0, host);
    const int fd = ::socket(endpoint.family(), type, protocol);
    if (fd < 0 || ::bind(fd, endpoint.address(), endpoint.size) != 0 || (type == SOCK_STREAM && ::listen(fd, 256) != 0)
        || ::getsockname(fd, endpoint.address(), &endpoint.size) != 0)
        return 1;
    // The port sits at the same place in both address kinds.
    std::printf("port %d\n", ntohs(reinterpret_cast<const sockaddr_in *>(&endpoint.storage)->sin_port));
    std::fflush(stdout);
    long long received = 0;
    std::vector<char> buffer(64 * 1024);
    pollfd ready[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (::poll(ready, 2, -1) > 0 && !(ready[1].revents & (POLLIN | POLLHUP))) {
        if (type == SOCK_STREAM) {
            const int connection = ::accept(fd, nullptr, nullptr);
            for (ssize_t n; connection >= 0 && (n = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;)
                received += n;
            if (connection >= 0)
                ::close(connection);
            continue;
        }
        sockaddr_storage from = {};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (n < 0)
            continue;
        received += n;
        ::sendto(fd, buffer.data(), size_t(n), 0, reinterpret_cast<sockaddr *>(&from), fromSize);
    }
    std::printf("received %lld\n", received);
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "tcp" && (argc == 5 || argc == 6))
        status = shortConnections(std::atoi(argv[2]), std::atoi(argv[3]), size_t(std::atoll(argv[4])),
                                  argc == 6 ? argv[5] : "127.0.0.1");
    else if (mode == "udp" && argc == 5)
        status = datagrams(std::atoi(argv[2]), size_t(std::atoll(argv[3])), size_t(std::atoll(argv[4])));
    else if (mode == "resolve" && argc == 6)
        status = resolveAndConnect(argv[2], argv[3], std::atoi(argv[4]), size_t(std::atoll(argv[5])));
    else if (mode == "flood53" && argc == 2)
        return flood53();
    else if (mode == "churn" && argc == 2)
        return churnSockets();
    else if (mode == "hold" && argc == 3)
        return holdSockets(std::atoi(argv[2]));
    else if (mode == "hosts" && argc == 3)
        status = distinctHosts(std::atoi(argv[2]));
    else if (mode == "hoard" && argc == 4)
        return hoard(std::atoi(argv[2]), std::atoi(argv[3]));
    else if (mode == "in-flight" && argc == 4)
        return inFlight(std::atoi(argv[2]), size_t(std::atoll(argv[3])));
    else if (mode == "claim" && (argc == 4 || argc == 5))
        return claim(std::atoi(argv[2]), argv[3], argc == 5);
    else if (mode == "upload-wait" && argc == 4) {
        if (connectOnce(std::atoi(argv[2]), size_t(std::atoll(argv[3]))) != 0)
            return 1;
        std::printf("uploaded\n");
        std::fflush(stdout);
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {}
        return 0;
    } else if (mode == "upload-pause" && argc == 5) {
        return uploadWithPause(std::atoi(argv[2]), size_t(std::atoll(argv[3])), std::string(argv[4]) == "send");
    } else if (mode == "upload-steps" && argc == 4) {
        return uploadInSteps(std::atoi(argv[2]), size_t(std::atoll(argv[3])));
    } else if (mode == "upload-exec" && argc >= 5) {
        if (connectOnce(std::atoi(argv[2]), size_t(std::atoll(argv[3]))) != 0)
            return 1;
        ::execv(argv[4], argv + 4);
        return 1;
    } else if (mode == "handshake" && argc == 6) {
        status = handshakeConnections(std::atoi(argv[2]), std::atoi(argv[3]), size_t(std::atoll(argv[4])),
                                      std::string(argv[5]) == "cookieless");
    } else if (mode == "handshake-sink" && argc >= 5) {
        return handshakeSink(argv[2], std::atoi(argv[3]), argv + 4);
    } else if (mode == "sink" && (argc == 2 || argc == 3))
        return serve(SOCK_STREAM, argc == 3 ? argv[2] : "127.0.0.1");
    else if (mode == "echo" && argc == 2)
        return serve(SOCK_DGRAM);
    else if (mode == "sink-mptcp" && argc == 2)
        return serve(SOCK_STREAM, "127.0.0.1", IPPROTO_MPTCP);
    else if (mode == "mptcp" && argc == 4)
        status = connectOnce(std::atoi(argv[2]), size_t(std::atoll(argv[3])), "127.0.0.1", IPPROTO_MPTCP);
    else if (mode == "udplite" && argc == 4)
        status = datagramsToSelf(AF_INET, IPPROTO_UDPLITE, "127.0.0.1", size_t(std::atoll(argv[2])),
                                 size_t(std::atoll(argv[3])), true);
    else if (mode == "ping" && argc == 4)
        status = ping(std::atoi(argv[2]), size_t(std::atoll(argv[3])));
    else if (mode == "udp6" && argc == 5)
        status = udp6(argv[2], size_t(std::atoll(argv[3])), size_t(std::atoll(argv[4])));
    else if (mode == "hold-serve" && argc == 4) {
        openIdle(std::atoi(argv[2]));
        status = serveOnce(size_t(std::atoll(argv[3])));
    } else if (mode == "hold-upload-exec" && argc >= 6) {
        // The idle sockets take the user's share; the connection after them
        // finds none, and stays open across the exec.
        openIdle(std::atoi(argv[2]));
        if (connectAndSend(std::atoi(argv[3]), size_t(std::atoll(argv[4]))) < 0)
            return 1;
        ::execv(argv[5], argv + 5);
        return 1;
    }
    if (status == 0)
        std::printf("done\n");
    return status;
}
