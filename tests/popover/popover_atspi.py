#!/usr/bin/python3
"""Reads and presses the popover and the break overlays of a running Tarrio
over AT-SPI, as a screen reader would. One command per run; prints one JSON
line.

  find-name REGEX     the first accessible name in the application that
                      matches REGEX (a whole-name match), waiting up to 20 s
  press NAME          does the default action of the button or tab named NAME
  set-value NAME V    sets the slider named NAME to V, as a screen reader's
                      value keys would
"""

import json
import re
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "tarrio"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP:
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        app = application()
        if app is not None:
            for node in walk(app):
                try:
                    if predicate(node):
                        return node
                except Exception:
                    pass
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def overlays():
    """Every break overlay: its size and its countdown. The trees are walked
    first and the countdowns read afterwards, one right after the other, so
    that the numbers are what the outputs show at one moment (a walk takes
    many calls, each answered by the program's busy main thread)."""
    app = application()
    if app is None:
        return []
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        try:
            nodes = list(walk(window))
            if not any(n.name == "跳过休息" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON for n in nodes):
                continue
            number = next((n for n in nodes
                           if n.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL)
                           and n.name is not None and n.name.isdigit()), None)
            extents = window.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        except GLib.GError:
            continue  # a window that went while it was read (the last break's)
        found.append((number, extents))
    names = [number.name if number is not None else None for number, _ in found]
    return [{"width": extents.width, "height": extents.height,
             "countdown": int(name) if name is not None and name.isdigit() else None}
            for (_, extents), name in zip(found, names)]


def main(argv):
    command = argv[1]
    if command == "find-name":
        pattern = re.compile(argv[2])
        node = find(lambda n: n.name is not None and pattern.fullmatch(n.name) is not None)
        print(json.dumps({"name": node.name if node else None,
                          "role": node.getRoleName() if node else None}, ensure_ascii=False))
    elif command == "press":
        name = argv[2]
        node = find(lambda n: n.name == name
                    and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_PAGE_TAB,
                                        pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON))
        pressed = False
        if node is not None:
            action = node.queryAction()
            pressed = bool(action.doAction(0))
        print(json.dumps({"pressed": pressed}, ensure_ascii=False))
    elif command == "set-value":
        name, value = argv[2], float(argv[3])
        node = find(lambda n: n.name == name and n.getRole() == pyatspi.ROLE_SLIDER)
        done = False
        if node is not None:
            node.queryValue().currentValue = value
            done = node.queryValue().currentValue == value
        print(json.dumps({"set": done}, ensure_ascii=False))
    elif command == "overlays":
        print(json.dumps(overlays(), ensure_ascii=False))
    else:
        print(json.dumps({"error": "unknown command"}))
    sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv)
