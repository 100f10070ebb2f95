// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QString>

// Asks the system to install and activate the network extension. The answers
// arrive on the event loop, each at most once per request, finish or fail
// last.
class ExtensionActivation
{
public:
    enum class ReplacementAction {
        Cancel,
        Replace,
    };

    struct Callbacks
    {
        // An older copy of the extension is installed.
        std::function<ReplacementAction()> actionForReplacingExtension;
        // The user must allow the extension before it runs.
        std::function<void()> needsUserApproval;
        std::function<void()> didFinish;
        std::function<void(const QString &error)> didFail;
    };

    virtual ~ExtensionActivation() = default;

    virtual void submitActivation(const QString &extensionID, Callbacks callbacks) = 0;
};
