#!/usr/bin/python3
"""A small StatusNotifier host for tests, driven line by line on stdin.

It answers every command with one JSON line on stdout and also prints one
JSON line for every org.kde.StatusNotifierItem signal it sees on the bus, so
a test can tell which signals an item sent. Commands:

  register-host                 become a host and register with the watcher
  items                         the watcher's registered items
  props SERVICE                 every property of the item at SERVICE
  activate SERVICE X Y          call Activate(X, Y)
  menu SERVICE PATH             the labels of the item's menu
  click SERVICE PATH ID         send "clicked" for menu entry ID
  clickgroup SERVICE PATH ID..  the same through EventGroup, as libdbusmenu-glib does
  introspect SERVICE PATH       the introspection XML of an object
  sync SERVICE                  a round trip to SERVICE: every signal it sent
                                before is printed before the answer
  quit
"""

import json
import os
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ITEM_IFACE = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
MENU_IFACE = "com.canonical.dbusmenu"


def emit(**fields):
    sys.stdout.write(json.dumps(fields, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def plain(value):
    """dbus-python values to JSON-friendly ones."""
    if isinstance(value, (dbus.Array, list)):
        if isinstance(value, dbus.Array) and value.signature == "y":
            return bytes(value).hex()
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Int16, dbus.UInt16, dbus.Byte)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value


def pixmap_summary(pixmaps):
    """Width, height and the colour (#AARRGGBB) of the pixel at 50 % across
    and 65 % down: inside the drop's round bottom."""
    summary = []
    for width, height, data in pixmaps:
        width, height = int(width), int(height)
        raw = bytes(data)
        x, y = width // 2, int(height * 0.65)
        offset = (y * width + x) * 4
        colour = "#" + raw[offset:offset + 4].hex().upper() if len(raw) == width * height * 4 else None
        summary.append({"width": width, "height": height, "bytes": len(raw), "sample": colour})
    return summary


class Host:
    def __init__(self):
        self.bus = dbus.SessionBus()
        self.bus.add_signal_receiver(self.on_item_signal, dbus_interface=ITEM_IFACE,
                                     member_keyword="member", sender_keyword="sender")
        self.bus.add_signal_receiver(self.on_registered, signal_name="StatusNotifierItemRegistered",
                                     dbus_interface=WATCHER)

    def on_item_signal(self, *args, member=None, sender=None):
        emit(event="signal", member=member, args=[plain(a) for a in args], sender=sender)

    def on_registered(self, service):
        emit(event="item-registered", service=str(service))

    def item(self, service):
        return self.bus.get_object(service, ITEM_PATH, introspect=False)

    def run(self, words):
        command = words[0]
        if command == "register-host":
            name = "org.kde.StatusNotifierHost-%d" % os.getpid()
            self.bus.request_name(name)
            watcher = self.bus.get_object(WATCHER, WATCHER_PATH, introspect=False)
            watcher.RegisterStatusNotifierHost(name, dbus_interface=WATCHER)
            emit(event="host-registered", name=name)
        elif command == "items":
            watcher = self.bus.get_object(WATCHER, WATCHER_PATH, introspect=False)
            items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPS_IFACE)
            emit(event="items", items=[str(i) for i in items])
        elif command == "props":
            props = self.item(words[1]).GetAll(ITEM_IFACE, dbus_interface=PROPS_IFACE)
            result = {str(k): plain(v) for k, v in props.items() if k not in ("IconPixmap", "ToolTip")}
            result["IconPixmap"] = pixmap_summary(props["IconPixmap"])
            icon_name, tip_pixmaps, title, text = props["ToolTip"]
            result["ToolTip"] = {"iconName": str(icon_name), "pixmaps": len(tip_pixmaps),
                                 "title": str(title), "text": str(text)}
            emit(event="props", props=result)
        elif command == "activate":
            self.item(words[1]).Activate(dbus.Int32(int(words[2])), dbus.Int32(int(words[3])),
                                         dbus_interface=ITEM_IFACE)
            emit(event="activated")
        elif command == "menu":
            menu = self.bus.get_object(words[1], words[2], introspect=False)
            revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_IFACE)
            _, root_props, children = layout
            entries = [{"id": int(c[0]), "props": plain(c[1])} for c in children]
            version = menu.Get(MENU_IFACE, "Version", dbus_interface=PROPS_IFACE)
            emit(event="menu", revision=int(revision), root=plain(root_props), entries=entries,
                 version=int(version))
        elif command == "click":
            menu = self.bus.get_object(words[1], words[2], introspect=False)
            menu.Event(dbus.Int32(int(words[3])), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface=MENU_IFACE)
            emit(event="clicked")
        elif command == "clickgroup":
            menu = self.bus.get_object(words[1], words[2], introspect=False)
            events = dbus.Array([dbus.Struct((dbus.Int32(int(i)), "clicked", dbus.Int32(0, variant_level=1),
                                              dbus.UInt32(0))) for i in words[3:]], signature="(isvu)")
            errors = menu.EventGroup(events, dbus_interface=MENU_IFACE)
            updates, show_errors = menu.AboutToShowGroup(dbus.Array([0] + [int(i) for i in words[3:]], signature="i"),
                                                         dbus_interface=MENU_IFACE)
            emit(event="clickedgroup", idErrors=plain(errors), aboutToShowErrors=plain(show_errors),
                 updatesNeeded=plain(updates))
        elif command == "introspect":
            node = self.bus.get_object(words[1], words[2], introspect=False)
            xml = node.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
            emit(event="introspect", xml=str(xml))
        elif command == "sync":
            # An asynchronous call: its reply is dispatched in bus order, after
            # every signal the item sent before answering.
            self.item(words[1]).Get(ITEM_IFACE, "Id", dbus_interface=PROPS_IFACE,
                                    reply_handler=lambda _value: emit(event="synced"),
                                    error_handler=lambda error: emit(event="error", message=str(error)))
        elif command == "quit":
            loop.quit()
        else:
            emit(event="error", message="unknown command " + command)


pending = b""


def on_stdin(fd, _condition):
    global pending
    data = os.read(fd, 4096)
    if not data:
        loop.quit()
        return False
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        words = line.decode().split()
        if not words:
            continue
        try:
            host.run(words)
        except dbus.DBusException as error:
            emit(event="error", message=str(error))
    return True


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
loop = GLib.MainLoop()
host = Host()
GLib.io_add_watch(0, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)
emit(event="ready")
loop.run()
