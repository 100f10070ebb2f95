// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "core/network/network_watch.h"
#include "support/fake_extension_activation.h"
#include "support/fake_filter_manager.h"
#include "support/fake_usage_connector.h"
#include "support/memory_workspace.h"

// A real network watch of an installed, signed copy over doubles of the
// filter and the activation, driven into each of its states.
class NetworkWatchRig
{
public:
    using State = NetworkWatch::State;

    NetworkWatchRig()
    {
        // A minimal property list naming the network service, written into the rig's own temporary
        // folder.
        const QString plist = m_dir.filePath(QStringLiteral("Info.plist"));
        QFile file(plist);
        // A failed open leaves no file; nothing checks it here.
        if (file.open(QIODevice::WriteOnly))
            file.write(
                "<plist version=\"1.0\"><dict><key>NetworkExtension</key><dict><key>NEMachServiceName</key>"
                "<string>io.kivimo.Kivimo.network</string></dict></dict></plist>");
        file.close();
        // The first watch sees a program under the /usr/local prefix plus the list written above.
        watch = std::make_unique<NetworkWatch>(NetworkWatch::Services{filter, activation, connector, workspace},
                                               NetworkWatch::Setup{QStringLiteral("TEAM42"),
                                                                   QStringLiteral("/usr/local/bin/kivimo"),
                                                                   QStringLiteral("/usr/local"), plist});
    }

    // Brings the watch to state the way the system would.
    void reach(State state)
    {
        switch (state) {
        // The watch built in the constructor is destroyed and replaced with one whose program is
        // outside the prefix and that has no property list.
        case State::Unavailable:
            // A watch that cannot run: made again from a build tree.
            watch = std::make_unique<NetworkWatch>(NetworkWatch::Services{filter, activation, connector, workspace},
                                                   NetworkWatch::Setup{QStringLiteral("TEAM42"),
                                                                       QStringLiteral("/tmp/build/bin/kivimo"),
                                                                       QStringLiteral("/usr/local"), QString()});
            watch->start();
            break;
        case State::Off:
            // The saved filter configuration differs from On's only in its second value.
            filter.saved = {true, false, QStringLiteral("Kivimo")};
            watch->start();
            break;
        case State::Waiting:
            // Waiting builds on Off: the watch is started first, then told that approval is
            // needed.
            reach(State::Off);
            watch->requestNeedsUserApproval();
            break;
        case State::On:
            filter.saved = {true, true, QStringLiteral("Kivimo")};
            watch->start();
            break;
        }
    }

    // Declared before the doubles and the watch, so it exists when the constructor writes into it;
    // the watch, declared last, is destroyed first, before the doubles it was handed.
    QTemporaryDir m_dir;
    FakeFilterManager filter;
    FakeExtensionActivation activation;
    FakeUsageConnector connector;
    MemoryWorkspace workspace;
    std::unique_ptr<NetworkWatch> watch;
};
