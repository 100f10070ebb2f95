// SPDX-License-Identifier: MIT
// kivimo-test-holder PATH: opens PATH for reading and keeps it open until
// killed, so tests see a program of known name holding a device.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2 || ::open(argv[1], O_RDONLY) < 0)
        return 1;
    for (;;)
        ::pause();
}
