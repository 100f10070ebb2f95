// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "platform/extension_activation.h"

// Keeps each activation request so a test can answer it as the system would.
class FakeExtensionActivation final : public ExtensionActivation
{
public:
    struct Request
    {
        QString extensionID;
        Callbacks callbacks;
    };

    void submitActivation(const QString &extensionID, Callbacks callbacks) override
    {
        requests << Request{extensionID, std::move(callbacks)};
    }

    QList<Request> requests;
};
