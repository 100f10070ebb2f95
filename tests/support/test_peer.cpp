// SPDX-License-Identifier: MIT
// A small client for the network tests, built twice: once with Kivimo's
// identity and once with another one.
//   transfer <port> <sendBytes> <receiveBytes>  loopback TCP transfer, then
//                                              holds the connection until stdin closes
//   take <socketPath> [garbage|huge]            one usage request; prints "reply <n>"
//                                              and the payload, or "refused"
//   hold                                        waits until stdin closes
//   idle <socketPath> <count> [partial]         opens count connections that send
//                                              nothing (or half a request header),
//                                              prints "connected <count>"; at a line
//                                              on stdin prints "closed <n>", the ones
//                                              the other end closed so far, then waits
//                                              until it closed all and prints "all closed"
//   flood <socketPath> <count>                  opens count connections that send whole
//                                              usage requests as fast as the other end
//                                              takes them and never read a reply; prints
//                                              "connected <count>", then "all closed" once
//                                              the other end closed every one
//   connect <socketPath>                        connects, prints "connected", holds the
//                                              connection until stdin closes
//   pass <socketPath>                           connects, hands the connection to a child,
//                                              closes its own copy, prints "passed <child pid>"
//                                              and waits until stdin closes; the child holds
//                                              the connection until the other side closes it
//   hand-off <socketPath> <program>             connects; a child runs "<program> take-on 3"
//                                              on the connection; exits with its status
//   take-on <fd>                                one usage request on an inherited connection
//   record-transfer <device> <port> <sendBytes> records from the sound server's device
//                                              while it sends, prints "done", then
//                                              records on until stdin closes
//                                              (only where built with libpulse-simple)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef KIVIMO_TEST_RECORD
#include <atomic>
#include <thread>

#include <pulse/simple.h>
#endif

namespace {

bool writeAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void *data, size_t size)
{
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

void waitForStdinClose()
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {}
}

int transfer(int port, size_t sendBytes, size_t receiveBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    std::vector<char> chunk(64 * 1024, 'k');
    for (size_t sent = 0; sent < sendBytes;) {
        const size_t n = std::min(chunk.size(), sendBytes - sent);
        if (!writeAll(fd, chunk.data(), n))
            return 1;
        sent += n;
    }
    for (size_t received = 0; received < receiveBytes;) {
        const size_t n = std::min(chunk.size(), receiveBytes - received);
        if (!readAll(fd, chunk.data(), n))
            return 1;
        received += n;
    }
    std::printf("done\n");
    std::fflush(stdout);
    waitForStdinClose();
    ::close(fd);
    return 0;
}

#ifdef KIVIMO_TEST_RECORD
// One program that both records and goes online, as a video-call app does.
int recordAndTransfer(const char *device, int port, size_t sendBytes)
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, 8000, 1};
    int error = 0;
    pa_simple *stream = pa_simple_new(nullptr, "kivimo-test-app", PA_STREAM_RECORD, device, "record", &format, nullptr,
                                      nullptr, &error);
    if (!stream)
        return 2;
    std::atomic<bool> recording{true};
    std::thread reader([&] {
        char buffer[1600];
        while (recording && pa_simple_read(stream, buffer, sizeof buffer, &error) == 0) {}
    });
    // The daemon names a connection's program while it is open: hold it.
    const int status = transfer(port, sendBytes, 0);
    recording = false;
    reader.join();
    pa_simple_free(stream);
    return status;
}
#endif

int connectTo(const char *path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int takeOn(int fd, const std::string &mode)
{
    std::string request = "takeUsage";
    if (mode == "garbage")
        request = "giveMeEverything";
    unsigned char header[4];
    const uint32_t length = mode == "huge" ? 0xfffffff0u : uint32_t(request.size());
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    writeAll(fd, header, sizeof header);
    writeAll(fd, request.data(), request.size());
    unsigned char replyHeader[4];
    if (!readAll(fd, replyHeader, sizeof replyHeader)) {
        std::printf("refused\n");
        return 2;
    }
    const uint32_t replyLength = uint32_t(replyHeader[0]) << 24 | uint32_t(replyHeader[1]) << 16
        | uint32_t(replyHeader[2]) << 8 | uint32_t(replyHeader[3]);
    std::vector<char> reply(replyLength);
    if (!readAll(fd, reply.data(), reply.size()))
        return 3;
    std::printf("reply %u\n", replyLength);
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    ::close(fd);
    return 0;
}

// The connections whose other end has closed, forgotten from open; waits up
// to timeoutMs for the first.
size_t dropClosed(std::vector<pollfd> &open, int timeoutMs)
{
    if (::poll(open.data(), open.size(), timeoutMs) <= 0)
        return 0;
    size_t closed = 0;
    for (size_t i = 0; i < open.size();) {
        char byte = 0;
        if (open[i].revents != 0 && ::recv(open[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
            ::close(open[i].fd);
            open[i] = open.back();
            open.pop_back();
            ++closed;
        } else {
            open[i++].revents = 0;
        }
    }
    return closed;
}

int idle(const char *path, size_t count, bool partial)
{
    struct rlimit limit = {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<pollfd> open;
    for (size_t i = 0; i < count; ++i) {
        const int fd = connectTo(path);
        if (fd < 0)
            return 1;
        if (partial)
            writeAll(fd, "\0\0", 2);
        open.push_back(pollfd{fd, POLLIN, 0});
    }
    std::printf("connected %zu\n", count);
    std::fflush(stdout);
    char line[64];
    if (::read(0, line, sizeof line) <= 0)
        return 0;
    std::printf("closed %zu\n", dropClosed(open, 0));
    std::fflush(stdout);
    while (!open.empty())
        dropClosed(open, -1);
    std::printf("all closed\n");
    return 0;
}

int flood(const char *path, size_t count)
{
    std::string requests;
    const std::string request = "takeUsage";
    for (int i = 0; i < 256; ++i)
        requests += std::string{'\0', '\0', '\0', char(request.size())} + request;
    std::vector<pollfd> open;
    // Per connection, how far into one request it got.
    std::vector<size_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        const int fd = connectTo(path);
        if (fd < 0)
            return 1;
        open.push_back(pollfd{fd, POLLOUT, 0});
        offsets.push_back(0);
    }
    std::printf("connected %zu\n", count);
    std::fflush(stdout);
    const size_t frame = 4 + request.size();
    while (!open.empty()) {
        if (::poll(open.data(), open.size(), -1) < 0 && errno != EINTR)
            return 1;
        for (size_t i = 0; i < open.size();) {
            const short events = open[i].revents;
            open[i].revents = 0;
            ssize_t sent = 0;
            if (events & POLLOUT) {
                sent = ::send(open[i].fd, requests.data() + offsets[i], requests.size() - offsets[i],
                              MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            if ((events & (POLLHUP | POLLERR)) || (sent < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(open[i].fd);
                open[i] = open.back();
                open.pop_back();
                offsets[i] = offsets.back();
                offsets.pop_back();
                continue;
            }
            if (sent > 0)
                offsets[i] = (offsets[i] + size_t(sent)) % frame;
            ++i;
        }
    }
    std::printf("all closed\n");
    return 0;
}

int take(const char *path, const std::string &mode)
{
    const int fd = connectTo(path);
    return fd < 0 ? 1 : takeOn(fd, mode);
}

int connectAndHold(const char *path)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    waitForStdinClose();
    return 0;
}

int pass(const char *path)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return 1;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        // Holds the connection until the other side closes it.
        char byte;
        while (::read(fd, &byte, 1) > 0) {}
        ::_exit(0);
    }
    ::close(fd);
    std::printf("passed %d\n", int(child));
    std::fflush(stdout);
    waitForStdinClose();
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}

int handOff(const char *path, const char *program)
{
    const int fd = connectTo(path);
    if (fd < 0 || ::dup2(fd, 3) != 3)
        return 1;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::execl(program, program, "take-on", "3", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(3);
    if (fd != 3)
        ::close(fd);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "transfer" && argc == 5)
        return transfer(std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
#ifdef KIVIMO_TEST_RECORD
    if (mode == "record-transfer" && argc == 5)
        return recordAndTransfer(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
#endif
    if (mode == "take" && argc >= 3)
        return take(argv[2], argc > 3 ? argv[3] : "");
    if (mode == "idle" && argc >= 4)
        return idle(argv[2], std::strtoul(argv[3], nullptr, 10), argc > 4 && std::string(argv[4]) == "partial");
    if (mode == "flood" && argc == 4)
        return flood(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (mode == "connect" && argc == 3)
        return connectAndHold(argv[2]);
    if (mode == "pass" && argc == 3)
        return pass(argv[2]);
    if (mode == "hand-off" && argc == 4)
        return handOff(argv[2], argv[3]);
    if (mode == "take-on" && argc == 3)
        return takeOn(std::atoi(argv[2]), "");
    if (mode == "hold") {
        waitForStdinClose();
        return 0;
    }
    return 64;
}
