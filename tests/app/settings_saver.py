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
import os
import sys
import time

import pyatspi

# The shared walk sits beside the C++ support code; importing it leaves no
# byte code behind in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_walk import application, find, of_process  # noqa: E402


def answer(value):
    print(json.dumps(value), flush=True)


def pair(k):
    return 61 + k % 100, 30 + 10 * (k % 7)


def find_named(pid, name, roles, deadline):
    return find(of_process(pid), lambda n: n.name == name and n.getRole() in roles, deadline, pause=0.05)


def save(pid, first):
    deadline = time.monotonic() + 20
    tab = find_named(pid, "设置", (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
                                   pyatspi.ROLE_RADIO_BUTTON), deadline)
    if tab is None:
        answer({"ready": False, "missing": "设置", "found": application(of_process(pid)) is not None})
        return
    try:
        tab.queryAction().doAction(0)
    except Exception:
        answer({"ready": False})
        return
    interval = find_named(pid, "提醒间隔", (pyatspi.ROLE_SLIDER,), deadline)
    countdown = find_named(pid, "主提醒倒计时", (pyatspi.ROLE_SLIDER,), deadline)
    button = find_named(pid, "保存设置", (pyatspi.ROLE_PUSH_BUTTON,), deadline)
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
