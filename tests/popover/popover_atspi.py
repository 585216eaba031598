#!/usr/bin/python3
"""Reads and presses the popover and the break overlays of a running Tarrio
over AT-SPI, as a screen reader would. One command per run; prints one JSON
line.

  find-name REGEX     the first accessible name in the application that
                      matches REGEX (a whole-name match), waiting up to 20 s
  press NAME          does the default action of the button or tab named NAME
  set-value NAME V    sets the slider named NAME to V, as a screen reader's
                      value keys would
  overlays [GAP]      the break overlays: [{"width", "height", "countdown"}];
                      with GAP, two such lists read GAP seconds apart
  texts               every name, description and text of the application's
                      windows, as a list of strings
"""

import json
import os
import re
import sys
import time

import pyatspi
from gi.repository import GLib

# The shared walk sits beside the C++ support code; importing it leaves no
# byte code behind in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_walk import application, find, named, walk  # noqa: E402

PROGRAM = named()


def find_in_app(predicate, timeout=20.0):
    return find(PROGRAM, predicate, time.monotonic() + timeout)


def overlay_parts(window):
    """The skip button and the countdown of a break overlay window (None for
    what it lacks), looked for depth first; the walk ends once both are
    found, and names are read only where the role fits, since each question
    is a round trip to the program's main thread."""
    skip = number = None
    stack = [window]
    while stack and (skip is None or number is None):
        node = stack.pop()
        if node is None:
            continue
        role = node.getRole()
        if role == pyatspi.ROLE_PUSH_BUTTON and skip is None:
            if node.name == "跳过休息":
                skip = node
        elif role in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL) and number is None:
            name = node.name
            if name is not None and name.isdigit():
                number = node
        stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
    return skip, number


def countdown_of(number):
    if number is None:
        return None
    # The library keeps the name it read during the walk: ask the program.
    number.clear_cache()
    name = number.name
    return int(name) if name is not None and name.isdigit() else None


def overlays(gap=None):
    """Every break overlay: its size and its countdown, as a list; with a
    gap, two such lists `gap` seconds apart. The trees are walked once, and
    the countdowns read afterwards, one right after the other, so that the
    numbers are what the outputs show at one moment."""
    app = application(PROGRAM)
    if app is None:
        return [] if gap is None else [[], []]
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        try:
            skip, number = overlay_parts(window)
            if skip is None:
                continue
            extents = window.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        except GLib.GError:
            continue  # a window that went while it was read (the last break's)
        found.append((number, extents))

    def sample():
        readings = []
        for number, _ in found:
            try:
                readings.append(countdown_of(number))
            except GLib.GError:
                readings.append(None)  # gone meanwhile
        return [{"width": extents.width, "height": extents.height, "countdown": countdown}
                for (_, extents), countdown in zip(found, readings)
                if countdown is not None]

    first = sample()
    if gap is None:
        return first
    time.sleep(gap)
    return [first, sample()]


def texts():
    found = []
    app = application(PROGRAM)
    if app is None:
        return found
    for node in walk(app):
        try:
            found.extend(t for t in (node.name, node.description) if t)
            try:
                text = node.queryText()
                content = text.getText(0, text.characterCount)
                if content:
                    found.append(content)
            except NotImplementedError:
                pass
        except Exception:
            pass
    return found


def main(argv):
    command = argv[1]
    if command == "find-name":
        pattern = re.compile(argv[2])
        node = find_in_app(lambda n: n.name is not None and pattern.fullmatch(n.name) is not None)
        print(json.dumps({"name": node.name if node else None,
                          "role": node.getRoleName() if node else None}, ensure_ascii=False))
    elif command == "press":
        name = argv[2]
        node = find_in_app(lambda n: n.name == name
                           and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_PAGE_TAB,
                                               pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON))
        pressed = False
        if node is not None:
            action = node.queryAction()
            pressed = bool(action.doAction(0))
        print(json.dumps({"pressed": pressed}, ensure_ascii=False))
    elif command == "set-value":
        name, value = argv[2], float(argv[3])
        node = find_in_app(lambda n: n.name == name and n.getRole() == pyatspi.ROLE_SLIDER)
        done = False
        if node is not None:
            node.queryValue().currentValue = value
            done = node.queryValue().currentValue == value
        print(json.dumps({"set": done}, ensure_ascii=False))
    elif command == "texts":
        print(json.dumps(texts(), ensure_ascii=False))
    elif command == "overlays":
        gap = float(argv[2]) if len(argv) > 2 else None
        print(json.dumps(overlays(gap), ensure_ascii=False))
    else:
        print(json.dumps({"error": "unknown command"}))
    sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv)
