// SPDX-License-Identifier: MIT
#pragma once

#include <QGuiApplication>

#include "kit/register_fonts.h"

// The benchmarks' one application, made on first use: scenes shown
// offscreen and drawn on the GUI thread by the software renderer, as the app
// draws them, with the app's fonts. A bench that watches the event loop
// names its own application type; a process has one application at most.
template<typename Application = QGuiApplication>
Application *ensureOffscreenApplication()
{
    static int argc = 1;
    static char name[] = "kivimo_bench";
    static char *argv[] = {name, nullptr};
    // Never destroyed: torn down among the exit handlers, after Qt's own
    // globals, it would crash the run at its very end.
    static Application *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        auto *made = new Application(argc, argv);
        registerFonts();
        return made;
    }();
    return app;
}
