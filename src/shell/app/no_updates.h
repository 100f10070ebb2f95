// SPDX-License-Identifier: MIT
#pragma once

#include "shell/base/update_checks.h"

// The updater of a build that cannot update: off, never checking.
class NoUpdates final : public UpdateChecks
{
public:
    bool isOn() const override { return false; }
    bool checksDaily() const override { return false; }
    void setChecksDaily(bool) override {}
    void checkNow() override {}
};
