// SPDX-License-Identifier: MIT
// kivimo-test-listener PATH: listens on a Unix socket at PATH and prints
// "accepted" for every connection, until killed; copied under another name,
// it is a program of that name holding a server's socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (argc != 2 || std::strlen(argv[1]) >= sizeof(address.sun_path))
        return 2;
    std::strcpy(address.sun_path, argv[1]);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(listener, 8) != 0)
        return 1;
    std::puts("listening");
    std::fflush(stdout);
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            std::puts("accepted");
            std::fflush(stdout);
        }
    }
}
