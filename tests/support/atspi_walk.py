"""What the tests' AT-SPI scripts share: the running program's application
on the accessibility bus, a walk of its tree of accessible objects, and a
search of that tree that waits for a node to come."""

import time

import pyatspi

APP = "tarrio"


def application(matches):
    """The first application on the desktop for which matches(app) holds,
    or None. An application that goes while it is asked (a killed instance
    the registry still lists) is passed over."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and matches(app):
                return app
        except Exception:
            pass
    return None


def named(name=APP):
    """Matches the application called `name`."""
    return lambda app: app.name == name


def of_process(pid):
    """Matches the application of process `pid`."""
    return lambda app: app.get_process_id() == pid


def walk(node, depth=0):
    """The node and everything below it, depth first; 40 levels at most,
    so that a cycle in a broken tree ends."""
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(matches, predicate, deadline, pause=0.1):
    """The first node of the application that matches(app) picks for which
    predicate(node) holds, looked for every `pause` seconds until `deadline`
    (on time.monotonic()); None if none comes by then. A node that fails
    while it is asked (gone meanwhile) does not match."""
    while True:
        app = application(matches)
        if app is not None:
            for node in walk(app):
                try:
                    if predicate(node):
                        return node
                except Exception:
                    pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(pause)
