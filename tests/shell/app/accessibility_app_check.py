#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real app from the AT-SPI bus on its first start, as a screen
reader does: the popover, its gear menu worked through the bus's Press, and
the Settings window that opens from it, with its texts and the question asked
before history is deleted."""
import os
import shutil
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_reader import (actions, application, check, find, finish, press, press_first, states, wait_for,  # noqa: E402
                          walk)


def shown(node):
    return {"showing", "visible"} <= states(node)


def focused_in(window):
    """The innermost focused element: a focus scope reads focused too."""
    focused = [node.name for node in walk(window) if "focused" in states(node)]
    return focused[-1] if focused else None


def tab_round(window):
    """Gives the Settings window the X keyboard (no window manager here does)
    and presses Tab three times and Backtab twice; the focus after each."""
    if shutil.which("xdotool") is None:
        print("note: xdotool is missing (Debian: xdotool); Tab in the alert not checked on the bus")
        return None
    ids = subprocess.run(["xdotool", "search", "--name", "^Kivimo Settings$"],
                         capture_output=True, text=True).stdout.split()
    if not check(ids, "xdotool finds no Settings window"):
        return None
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], check=False)
    reached = []
    for key in ("Tab", "Tab", "Tab", "shift+Tab", "shift+Tab"):
        before = focused_in(window)
        subprocess.run(["xdotool", "key", key], check=False)
        wait_for(lambda: focused_in(window) != before, 2)
        reached.append(focused_in(window))
    return reached


def check_alert(settings, picker):
    """A shorter period pressed through the bus asks first; while it asks, the
    keyboard stays in the question and nothing behind it answers a Press."""
    shorter = find(picker, "30 days", "radio button") if picker is not None else None
    if not check(shorter is not None, "no \"30 days\" segment on the bus"):
        return
    press(shorter)
    alert = wait_for(lambda: next((node for node in walk(settings)
                                   if node.getRoleName() == "alert" and shown(node)), None))
    if not check(alert is not None, "Press on \"30 days\" raised no alert on the bus"):
        return
    title = "Delete history older than 30 days?"
    check(alert.name == title, "the alert reads %r" % alert.name)
    check(alert.description.startswith("Everything from before ")
          and alert.description.endswith(" goes for good. This can't be undone."),
          "the alert's message reads %r" % alert.description)
    labels = [node.name for node in walk(alert) if node.getRoleName() == "label"]
    check(alert.description in labels and title in labels, "the alert's texts are not read in it: %s" % labels)
    cancel = find(alert, "Cancel", "push button")
    check(cancel is not None and wait_for(lambda: "focused" in states(cancel)), "the alert does not hold the focus")

    # Tab and Backtab from the X server's keyboard, as a keyboard user presses
    # them: round Cancel and Delete only.
    reached = tab_round(settings)
    if reached is not None:
        check(set(reached) == {"Cancel", "Delete"}, "Tab in the alert reached %s" % reached)

    # Behind it: the Close says it is unavailable, and a Press on a longer
    # period, on Close, on any switch or other button runs nothing.
    close = find(settings, "Close", "push button")
    check(close is not None and "unavailable" in close.description, "Close under the alert does not say unavailable")
    behind = [find(picker, "1 year", "radio button")]
    behind += [node for node in walk(settings) if shown(node) and (
        node.getRoleName() == "check box"
        or node.getRoleName() == "push button" and node.name not in ("Cancel", "Delete"))]
    for node in behind:
        if node is not None and "Press" in actions(node):
            node.queryAction().doAction(actions(node).index("Press"))
    time.sleep(0.5)
    check(shown(alert) and alert.name == title, "a Press behind the alert changed the question: %r" % alert.name)
    check(shown(settings), "a Press behind the alert closed Settings")
    segments = {node.name: states(node) for node in walk(picker) if node.getRoleName() == "radio button"}
    check("checked" not in segments.get("1 year", set()), "a Press on \"1 year\" behind the alert picked it")
    check(focused_in(settings) in ("Cancel", "Delete"), "a Press behind the alert took the focus to %r"
          % focused_in(settings))

    press(cancel)
    check(wait_for(lambda: not shown(alert)), "Press on Cancel left the alert up")
    chosen = wait_for(lambda: [node.name for node in walk(picker)
                               if node.getRoleName() == "radio button" and "checked" in states(node)] == ["90 days"])
    check(chosen, "after Cancel the picker does not show \"90 days\" again")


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
    # The popover's own texts are read, not only its buttons.
    texts = [node.name for node in walk(app) if node.getRoleName() == "label" and shown(node)]
    check("Kivimo" in texts, "the popover's header is not read: %s" % texts)
    # Nothing is live on a first start: the popover says so, and the day's count.
    check("All quiet right now, Zero snoops today. Nice." in texts,
          "the popover's line on what is live is not read: %s" % texts)
    press(gear)
    entry = wait_for(lambda: find(app, "Settings…", "menu item"))
    if not check(entry is not None, "Press on the gear opened no menu on the bus"):
        return finish()
    press_first(entry)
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

    # The texts around the controls.
    labels = [node.name for node in walk(settings) if node.getRoleName() == "label" and shown(node)]
    for text in ("It all stays on this Mac. Anything older is deleted for good.",
                 "Nothing yet. When an app gets Busted, your \u201cKeep an eye\u201d or \u201cLet it slide\u201d lands here."):
        check(text in labels, "Settings does not read %r" % text)

    check_alert(settings, picker)

    press(close)
    check(wait_for(lambda: find(app, "Kivimo Settings", "frame") is None or not shown(settings)),
          "Press on Close left the Settings window open")

    # The menu's last item, pressed as a reader presses it, quits the app.
    press(gear)
    quit_entry = wait_for(lambda: next((node for node in walk(app) if node.name == "Quit Kivimo"
                                        and node.getRoleName() == "menu item" and shown(node)), None))
    if check(quit_entry is not None, "Press on the gear opened no menu the second time"):
        press_first(quit_entry)
        check(wait_for(lambda: application(sys.argv[1]) is None, 20), "Press on \"Quit Kivimo\" left the app running")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
