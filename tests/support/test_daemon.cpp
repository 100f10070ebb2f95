// SPDX-License-Identifier: MIT
// A stand-in for the network daemon that answers usage requests the way a
// test asks, built with the daemon's identity and with an impostor's.
//   test_daemon <socketPath> <mode>
// Prints "listening" once the socket is there and "request" for every
// request frame that reaches it. Modes: reply (one usage record), garbage,
// truncated (a frame cut short, then silence), silent, huge (a header
// announcing more than any reply may hold).
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool readAll(int fd, void *data, size_t size)
{
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

void sendFrame(int fd, const std::string &payload, uint32_t announced)
{
    unsigned char header[4];
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<unsigned char>(announced >> (24 - 8 * i));
    ::send(fd, header, sizeof header, MSG_NOSIGNAL);
    ::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
}

void serve(int client, const std::string &mode)
{
    for (;;) {
        unsigned char header[4];
        if (!readAll(client, header, sizeof header))
            return;
        const uint32_t length =
            uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
        std::string request(length > 64 ? 0 : length, '\0');
        if (length > 64 || !readAll(client, request.data(), request.size()))
            return;
        std::printf("request\n");
        std::fflush(stdout);
        if (mode == "reply") {
            const std::string json =
                R"([{"path":"/usr/bin/curl","host":"192.0.2.7","hour":788918400,"bytesIn":10,"bytesOut":20}])";
            sendFrame(client, json, uint32_t(json.size()));
        } else if (mode == "garbage") {
            sendFrame(client, "{\"not\":\"an array\"}", 18);
        } else if (mode == "truncated") {
            sendFrame(client, "[{\"path\":", 100);
        } else if (mode == "huge") {
            sendFrame(client, "[", 0xfffffff0u);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 64;
    const std::string mode = argv[2];
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    ::unlink(argv[1]);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            return 1;
        serve(client, mode);
        ::close(client);
    }
}
