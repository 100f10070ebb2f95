// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include "shell/base/update_checks.h"
#include "shell/base/window_actions.h"

// Writes down what a view model asked of the app, in order: "open:away",
// "close:welcome", "quit".
class RecordingWindowActions final : public WindowActions
{
public:
    void openWindow(const QString &id) override { asked << QStringLiteral("open:") + id; }
    void closeWindow(const QString &id) override { asked << QStringLiteral("close:") + id; }
    void quit() override { asked << QStringLiteral("quit"); }

    QStringList asked;
};

// An updater whose answers the test sets.
class FakeUpdateChecks final : public UpdateChecks
{
public:
    bool isOn() const override { return on; }
    bool checksDaily() const override { return daily; }
    void setChecksDaily(bool value) override { daily = value; }
    void checkNow() override { ++checks; }

    bool on = false;
    bool daily = false;
    int checks = 0;
};
