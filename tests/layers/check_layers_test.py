#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The layer check against copies of src/ with one fault each: the status it
must end with and a piece of what it must say.

    check_layers_test.py CHECK_LAYERS SRC_DIR [unittest options]
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import re
import shutil
import sys
import tempfile
import unittest

CHECK = SRC = None


def write(path, line):
    """A file of its own (made or replaced) that holds one line."""

    def change(src):
        os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
        with open(os.path.join(src, path), "w", encoding="utf-8") as file:
            file.write(f"// SPDX-License-Identifier: MIT\n{line}\n")

    return change


def append(path, line):
    """One more line at the end of a file already there."""

    def change(src):
        with open(os.path.join(src, path), "a", encoding="utf-8") as file:
            file.write(f"{line}\n")

    return change


def remove(path):
    return lambda src: os.remove(os.path.join(src, path))


def relink(path, target, drop=None, add=None):
    """The target_link_libraries call of target in a CMakeLists.txt, without
    one link or with one more."""

    def change(src):
        with open(os.path.join(src, path), encoding="utf-8") as file:
            text = file.read()
        call = re.search(r"target_link_libraries\(\s*" + re.escape(target) + r"\b[^)]*\)", text)
        if not call:
            raise AssertionError(f"{path} has no target_link_libraries({target} ...)")
        links = call.group(0)
        if drop:
            if not re.search(r"\s" + re.escape(drop) + r"\b", links):
                raise AssertionError(f"{target} does not link {drop}")
            links = re.sub(r"\s" + re.escape(drop) + r"\b", "", links)
        if add:
            links = links[:-1] + f" PRIVATE {add})"
        with open(os.path.join(src, path), "w", encoding="utf-8") as file:
            file.write(text[: call.start()] + links + text[call.end() :])

    return change


def replace(path, old, new):
    """One piece of a file, the checker's own beside src/ included, replaced."""

    def change(src):
        with open(os.path.join(src, path), encoding="utf-8") as file:
            text = file.read()
        if old not in text:
            raise AssertionError(f"{path} does not hold {old!r}")
        with open(os.path.join(src, path), "w", encoding="utf-8") as file:
            file.write(text.replace(old, new, 1))

    return change


# (what the case is, the change to a copy of src/, the status, a piece of what it says)
CASES = [
    ("the tree as it is", lambda src: None, 0, "the layers hold"),
    # Down the layers, to the own folder, to a file beside it, to the system: all allowed.
    ("an include down", write("core/store/store.h", '#include "core/records/records.h"'), 0, "the layers hold"),
    ("an include from the top", write("shell/app/popover.cpp", '#include "core/records/records.h"'), 0,
     "the layers hold"),
    ("an include of the own folder", write("core/store/store.cpp", '#include "core/store/store.h"'), 0,
     "the layers hold"),
    ("a kernel header beside", write("network_daemon/bpf/flows.bpf.c", '#include "flow_records.h"'), 0,
     "the layers hold"),
    ("angle brackets down", append("core/store/store.h", "#include <core/records/records.h>"), 0,
     "the layers hold"),
    ("the system's headers", write("core/records/system.h", "#include <linux/bpf.h>\n#include <QtQml/qqml.h>"), 0,
     "the layers hold"),
    ("a QML import down", append("timeline/window/qml/TimelineScene.qml", "import Kivimo.TimelinePanels"), 0,
     "the layers hold"),
    ("a new QML file of a module", write("kit/qml/Extra.qml", "import Kivimo.Kit"), 0, "the layers hold"),
    # Up the layers, in each form an include or an import takes.
    ("a quoted include up", write("core/records/enums.h", '#include "core/store/store.h"'), 1,
     "src/core/records/enums.h:2: core/records includes core/store, a higher layer"),
    ("a spaced include up", write("platform/clock.h", '  #  include "core/monitor/sensor_monitor.h"'), 1,
     "src/platform/clock.h:2: platform includes core/monitor, a higher layer"),
    ("an include up from the kit", write("kit/kit.cpp", '#include "timeline/panels/panel_actions.h"'), 1,
     "src/kit/kit.cpp:2: kit includes timeline/panels, a higher layer"),
    ("an angle-bracket include up", append("core/records/enums.h", "#include <core/store/store.h>"), 1,
     "core/records includes core/store, a higher layer (core/store/store.h)"),
    ("a relative include up", write("core/records/extra.h", '#include "../store/store.h"'), 1,
     "src/core/records/extra.h:2: core/records includes core/store, a higher layer"),
    ("__has_include up", write("kit/probe.h", "#if __has_include(<timeline/window/timeline_window_model.h>)\n#endif"),
     1, "src/kit/probe.h:2: kit includes timeline/window, a higher layer"),
    ("a QML import up", append("kit/qml/Card.qml", "import Kivimo.TimelineWindow"), 1,
     "kit imports timeline/window, a higher layer (Kivimo.TimelineWindow)"),
    ("a module's IMPORTS up",
     replace("timeline/panels/CMakeLists.txt", "IMPORTS Kivimo.Kit", "IMPORTS Kivimo.Kit Kivimo.TimelineWindow"), 1,
     "src/timeline/panels/CMakeLists.txt:4: timeline/panels imports timeline/window, a higher layer"),
    # Beside, not below: the core names no backend, the daemon no app, a window no other window.
    ("an include of a backend", write("core/monitor/sensor_monitor.cpp", '#include "platform/desktop/dbus_call.h"'),
     1, "core/monitor includes platform/desktop, beside it and not below"),
    ("the daemon includes the app", write("network_daemon/counter.cpp", '#include "core/store/store.h"'), 1,
     "network_daemon includes core/store, beside it and not below"),
    ("a window includes another", write("shell/menu/hush.cpp", '#include <shell/settings/settings_model.h>'), 1,
     "shell/menu includes shell/settings, beside it and not below"),
    ("a window imports another", write("shell/menu/qml/Extra.qml", "import QtQuick\nimport Kivimo.Settings"), 1,
     "src/shell/menu/qml/Extra.qml:3: shell/menu imports shell/settings, beside it and not below"),
    # Folders, files and modules that have no layer.
    ("a new top folder", write("gadgets/gadget.cpp", '#include "core/records/records.h"'), 1,
     "src/gadgets/: holds sources (gadget.cpp, …) but has no line of its own"),
    ("a new folder under a layer", write("core/store/cache/cache.cpp", '#include "core/store/store.h"'), 1,
     "src/core/store/cache/: holds sources (cache.cpp, …) but has no line of its own"),
    ("a new folder of QML", write("kit/extra/Extra.qml", "import QtQuick"), 1,
     "src/kit/extra/: holds sources (Extra.qml, …) but has no line of its own"),
    ("an include of no layer", write("core/text/text.cpp", '#include "gadgets/gadget.h"'), 1, "lies in no layer"),
    ("an import of no module", append("kit/qml/Card.qml", "import Kivimo.Gadgets"), 1,
     "imports Kivimo.Gadgets, which no CMakeLists.txt under src/ declares as a QML module"),
    # The table and CMake disagree.
    ("a link the table allows, gone", relink("core/CMakeLists.txt", "kivimo_identity", drop="Kivimo::Text"), 1,
     "the table lets core/identity include core/text, but kivimo_identity links no target of core/text"),
    ("a link the table does not allow", relink("kit/CMakeLists.txt", "kivimo_kit", add="Kivimo::Store"), 1,
     "kivimo_kit links Kivimo::Store (core/store), which the table does not let kit include"),
    ("a link to a window beside", relink("shell/menu/CMakeLists.txt", "kivimo_menu", add="kivimo_settings"), 1,
     "kivimo_menu links kivimo_settings (shell/settings), which the table does not let shell/menu include"),
    ("a link to no target", relink("kit/CMakeLists.txt", "kivimo_kit", add="Kivimo::Gadgets"), 1,
     "kivimo_kit links Kivimo::Gadgets, which no CMakeLists.txt under src/ makes"),
    ("a table line CMake does not link",
     replace("../check-layers", '"kit": ["core/records"],', '"kit": ["core/records", "core/store"],'), 1,
     "the table lets kit include core/store, but kivimo_kit links no target of core/store"),
    ("a table line no target builds", remove("sensorlog/CMakeLists.txt"), 1,
     "the table has a line for sensorlog, but no target in the CMakeLists.txt files under src/ builds a file there"),
    # A table that cannot hold.
    ("a table in a circle", replace("../check-layers", '"platform": [],', '"platform": ["shell"],'), 2,
     "the table runs in a circle"),
]


def run(check, src):
    """The checker's status and what it said, run in this process: starting
    Python once a case would cost more than the cases."""
    loader = importlib.machinery.SourceFileLoader("check_layers", check)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    said = io.StringIO()
    with contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
        status = module.main([check, src])
    return status, said.getvalue()


def unread(folder, names):
    """What the checker does not read, left out of the copies."""
    return [name for name in names if os.path.isfile(os.path.join(folder, name))
            and name != "CMakeLists.txt" and not name.endswith((".h", ".hpp", ".c", ".cc", ".cpp", ".in", ".qml"))]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for what, change, status, says in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tree:
                src = os.path.join(tree, "src")
                shutil.copytree(SRC, src, ignore=unread)
                shutil.copy(CHECK, os.path.join(tree, "check-layers"))
                change(src)
                got, said = run(os.path.join(tree, "check-layers"), src)
                self.assertEqual(got, status, said)
                self.assertIn(says, said)


if __name__ == "__main__":
    CHECK, SRC = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
