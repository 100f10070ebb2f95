// SPDX-License-Identifier: MIT
// The flow source and the usage service live on a Qt event loop.
#include <csignal>

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
