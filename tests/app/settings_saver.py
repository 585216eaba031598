#!/usr/bin/python3
"""Saves the settings tab of a running Tarrio again and again over AT-SPI, as
a screen reader user pressing the save button would. Reads commands on
standard input, one per line, and answers each with JSON lines:

  save PID FIRST   finds the instance whose process id is PID (its popover
                   open), opens the settings tab and answers {"ready": true}
                   (or {"ready": false} when the form is not found within
                   20 s); then sets the pair of save FIRST and presses the
                   save button.
  next             sets the pair of the next save and presses the button.
  stop             ends the saves; answers {"gone": N} with N, the saves
                   pressed.

The button presses itself a moment after it is told to (as a click that
shows), so the caller says "next" only once it has seen the save land.

Save k sets the interval to 61 + k % 100 minutes and the break countdown to
30 + 10 * (k % 7) seconds: two saves in a row never share either value.
"""

import json
import sys
import time

import pyatspi


def answer(value):
    print(json.dumps(value), flush=True)


def pair(k):
    return 61 + k % 100, 30 + 10 * (k % 7)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(pid, name, roles, deadline):
    while time.monotonic() < deadline:
        app = application(pid)
        if app is not None:
            for node in walk(app):
                try:
                    if node.name == name and node.getRole() in roles:
                        return node
                except Exception:
                    pass
        time.sleep(0.05)
    return None


def save(pid, first):
    deadline = time.monotonic() + 20
    tab = find(pid, "设置", (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
                             pyatspi.ROLE_RADIO_BUTTON), deadline)
    if tab is None:
        answer({"ready": False, "missing": "设置", "found": application(pid) is not None})
        return
    try:
        tab.queryAction().doAction(0)
    except Exception:
        answer({"ready": False})
        return
    interval = find(pid, "提醒间隔", (pyatspi.ROLE_SLIDER,), deadline)
    countdown = find(pid, "主提醒倒计时", (pyatspi.ROLE_SLIDER,), deadline)
    button = find(pid, "保存设置", (pyatspi.ROLE_PUSH_BUTTON,), deadline)
    if interval is None or countdown is None or button is None:
        answer({"ready": False, "missing": [n for n, v in (("提醒间隔", interval), ("主提醒倒计时", countdown),
                                                             ("保存设置", button)) if v is None]})
        return
    answer({"ready": True})
    pressed = 0
    k = first
    failed = False
    try:
        interval_value = interval.queryValue()
        countdown_value = countdown.queryValue()
        action = button.queryAction()
    except Exception:
        failed = True
    while True:
        if not failed:
            try:
                minutes, seconds = pair(k)
                interval_value.currentValue = minutes
                countdown_value.currentValue = seconds
                failed = not action.doAction(0)
                if not failed:
                    pressed += 1
                    k += 1
            except Exception:
                failed = True
        line = sys.stdin.readline()
        if not line or line.strip() == "stop":
            break
    answer({"gone": pressed})


def main():
    while True:
        line = sys.stdin.readline()
        if not line:
            break
        words = line.split()
        if len(words) == 3 and words[0] == "save":
            save(int(words[1]), int(words[2]))
        elif words != ["stop"] and words != ["next"]:
            answer({"error": "unknown command"})


if __name__ == "__main__":
    main()
