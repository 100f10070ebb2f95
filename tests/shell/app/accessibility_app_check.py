#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real app from the AT-SPI bus on its first start, as a screen
reader does: the popover, its gear menu worked through the bus's Press, and
the Settings window that opens from it."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_reader import application, check, find, finish, press, states, wait_for, walk  # noqa: E402


def shown(node):
    return {"showing", "visible"} <= states(node)


def main():
    app = wait_for(lambda: application(sys.argv[1]), 30)
    if app is None:
        print("FAIL: %s never reached the accessibility bus" % sys.argv[1])
        return 1

    # Without a tray the popover is an ordinary window; the keyboard starts
    # at its first control, the gear.
    gear = wait_for(lambda: find(app, "Settings", "push button"), 20)
    if not check(gear is not None, "the popover's gear is not on the bus"):
        return finish()
    check(wait_for(lambda: "focused" in states(gear)), "the popover does not start at its gear")
    press(gear)
    entry = wait_for(lambda: find(app, "Settings…", "menu item"))
    if not check(entry is not None, "Press on the gear opened no menu on the bus"):
        return finish()
    press(entry)
    settings = wait_for(lambda: find(app, "Kivimo Settings", "frame"), 20)
    if not check(settings is not None, "Press on \"Settings…\" opened no Settings window"):
        return finish()

    close = wait_for(lambda: find(settings, "Close", "push button"))
    check(close is not None and wait_for(lambda: "focused" in states(close)),
          "the Settings window does not start at its Close")

    # The period in force is selected from the moment the window opens.
    picker = wait_for(lambda: find(settings, "Keep history for"))
    if check(picker is not None, "the history picker is not on the bus"):
        segments = [node for node in walk(picker) if node.getRoleName() == "radio button"]
        check(len(segments) == 3, "the history picker has %d segments" % len(segments))
        chosen = [node.name for node in segments if {"selected", "checked"} <= states(node)]
        check(chosen == ["90 days"], "the history picker opens with %s selected" % chosen)

    # Every switch on screen is a check box; the ones this install cannot
    # work say so.
    switches = {node.name: node for node in walk(settings) if node.getRoleName() == "check box" and shown(node)}
    for name in ("Network watch", "Start at login"):
        switch = switches.get(name)
        if check(switch is not None, "the %r switch is not a check box on the bus" % name):
            check(switch.description == "unavailable", "the %r switch says %r" % (name, switch.description))
    for node in walk(settings):
        if node.getRoleName() == "push button" and shown(node):
            check(node.name not in switches, "the %r switch also reads as a push button" % node.name)

    press(close)
    check(wait_for(lambda: find(app, "Kivimo Settings", "frame") is None or not shown(settings)),
          "Press on Close left the Settings window open")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
