#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the kit's accessibility fixture from the AT-SPI bus, as a screen
reader does, and works its controls through the bus's actions."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import application, check, find, finish, press, states, wait_for, walk  # noqa: E402


def record(app):
    for node in walk(app):
        if node.getRoleName() == "label" and node.name.startswith("requests "):
            return node.name
    return ""


def main():
    app = wait_for(lambda: application(sys.argv[1]), 20)
    if app is None:
        print("FAIL: %s never reached the accessibility bus" % sys.argv[1])
        return 1
    window = wait_for(lambda: find(app, "Kit accessibility"), 10)
    check(window is not None, "the window is not on the bus")
    if window is None:
        return 1

    switch = find(app, "Watch the network")
    check(switch is not None, "the switch is not on the bus")
    if switch is not None:
        check(switch.getRoleName() == "check box", "the switch is a %r" % switch.getRoleName())
        check("checked" not in states(switch), "the switch the system holds off reads checked")
        press(switch)
        check(wait_for(lambda: record(app).startswith("requests 1,")), "Press on the switch asked nothing")
        check(wait_for(lambda: "checked" in states(switch)), "the system's answer never reached the switch")

    locked = find(app, "Open at login")
    check(locked is not None, "the disabled switch is not on the bus")
    if locked is not None:
        check(locked.getRoleName() == "check box", "the disabled switch is a %r" % locked.getRoleName())
        check("checked" in states(locked), "the disabled switch that is on reads unchecked")
        check(locked.description == "unavailable", "the disabled switch says %r" % locked.description)

    picker = find(app, "Keep history for")
    check(picker is not None, "the picker is not on the bus")
    if picker is not None:
        week = find(picker, "7 days")
        month = find(picker, "30 days")
        check(week is not None and month is not None, "the picker's segments are not on the bus")
        if week is not None and month is not None:
            check(week.getRoleName() == "radio button", "a segment is a %r" % week.getRoleName())
            # In force since the window opened, never picked on the bus.
            check({"selected", "checked"} <= states(week), "the segment in force reads %s" % sorted(states(week)))
            check("selected" not in states(month), "a segment not in force reads selected")
            press(month)
            check(wait_for(lambda: "selected" in states(month)), "Press on a segment did not select it")
            check(wait_for(lambda: "selected" not in states(week)), "the earlier segment stayed selected")

    # A card's text reaches the bus as a label, said once; a tag its caller
    # hides does not reach it at all.
    tiles = [node for node in walk(app) if node.name == "3 used the mic"]
    check([node.getRoleName() for node in tiles] == ["label"],
          "the stat tile reads as %s" % [node.getRoleName() for node in tiles])
    if tiles:
        check(tiles[0].description == "Counted since midnight", "the stat tile says %r" % tiles[0].description)
    check(find(app, "MIC") is None, "a hidden tag reached the bus")

    close = find(app, "Close", "push button")
    check(close is not None, "the kit's Close is not on the bus as a push button")
    if close is not None:
        press(close)
        check(wait_for(lambda: ", closes 1," in record(app)), "Press on Close did not close")

    export = find(app, "Export CSV", "push button")
    check(export is not None, "the caller's button is not on the bus as a push button")
    if export is not None:
        check(export.description == "Saves the rows on screen as a spreadsheet file",
              "the caller's button says %r" % export.description)
        press(export)
        check(wait_for(lambda: ", exports 1," in record(app)), "Press on a caller's button did nothing")

    menu_button = find(app, "Settings")
    check(menu_button is not None, "the menu button is not on the bus")
    if menu_button is not None:
        press(menu_button)
        entry = wait_for(lambda: find(app, "Settings…"))
        check(entry is not None, "Press on the menu button opened no menu on the bus")
        if entry is not None:
            press(entry)
            check(wait_for(lambda: record(app).endswith("settings 1")), "Press on a menu item did not choose it")

    return finish()


if __name__ == "__main__":
    sys.exit(main())
