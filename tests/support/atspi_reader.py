# SPDX-License-Identifier: MIT
"""What the accessibility checks read the AT-SPI bus with, as a screen
reader reads it: the tree, roles, states, and the actions they run."""
import time

import pyatspi

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def finish():
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


def wait_for(predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def find(root, name, role=None):
    for node in walk(root):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def actions(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    names = actions(node)
    if check("Press" in names, "%r offers no Press action (%s)" % (node.name, names)):
        check(node.queryAction().doAction(names.index("Press")), "Press on %r was refused" % node.name)


def press_first(node):
    """Runs the first action, the one a screen reader runs when its user
    presses the element: it must be Press."""
    names = actions(node)
    if check(names[:1] == ["Press"], "%r offers %s first, not Press" % (node.name, names)):
        check(node.queryAction().doAction(0), "Press on %r was refused" % node.name)
