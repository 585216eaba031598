#!/usr/bin/python3
"""Looks at and drives the compositor of a session that with-compositor.sh
started (TARRIO_COMPOSITOR: gnome, sway or kwin), each through its own route:
GNOME Shell's Eval and Screenshot (unsafe mode), sway's IPC and grim, KWin's
scripting and ScreenShot2 over D-Bus. One command per run:

  ready              exit status 0 once the compositor answers with two outputs
                     (on GNOME it also hides the overview it starts in)
  outputs            JSON list, left to right: {"name", "x", "y", "width",
                     "height"} in the layout's coordinates
  windows            JSON list of the windows the compositor manages, bottom
                     to top where it tells the stacking: {"title", "app_id",
                     "pid", "x", "y", "width", "height", "output" (index into
                     outputs), "fullscreen", "focused", "stack" (0 = bottom,
                     -1 where the compositor does not tell)}
  screenshot N FILE  writes what output N shows into FILE (PNG)
  activate PID       gives the window of process PID the focus
  output NAME on|off turns output NAME (as `outputs` names it; HEADLESS-2
                     for the second on sway) on or off, as a user unplugging
                     a monitor, and waits until the output list shows it;
                     exit status 3 where the compositor offers no route for
                     it (sway only) or does not follow (sway 1.7 headless)
  input              one small pointer motion through the compositor's own
                     route, as a user's hand on the mouse; exit status 3 when
                     the compositor offers none (KWin: its fake input when
                     it offers it to this client, else the idle protocol's
                     simulated activity; TARRIO_KWIN_IDLE_INPUT=1 asks for
                     the latter)

Errors go to standard error with exit status 1.
"""

import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zlib

KIND = os.environ.get("TARRIO_COMPOSITOR", "")


def fail(message, status=1):
    print("compositor-ctl: " + message, file=sys.stderr)
    sys.exit(status)


def session_bus():
    import dbus
    return dbus.SessionBus()


def write_png(path, width, height, rgb_rows):
    """rgb_rows: bytes of height rows of width*3 bytes each."""
    raw = b"".join(b"\x00" + rgb_rows[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 1)))
        f.write(chunk(b"IEND", b""))


# --- GNOME Shell -------------------------------------------------------------

def gnome_eval(code):
    shell = session_bus().get_object("org.gnome.Shell", "/org/gnome/Shell")
    ok, result = shell.Eval(code, dbus_interface="org.gnome.Shell")
    if not ok:
        raise RuntimeError("Eval failed: " + str(result))
    # Eval answers with the JSON of the expression's value; the expressions
    # here are JSON text themselves.
    value = json.loads(result) if result else None
    return json.loads(value) if isinstance(value, str) and value else value


def gnome_ready():
    state = gnome_eval("JSON.stringify({unsafe: global.context.unsafe_mode,"
                       " starting: Main.layoutManager._startingUp,"
                       " overview: Main.overview.visible, monitors: global.display.get_n_monitors()})")
    # The shell opens its overview when its start-up is complete: hide it
    # after that.
    if not state["unsafe"] or state["starting"] or state["monitors"] != 2:
        return False
    if state["overview"]:
        gnome_eval("Main.overview.hide()")
        return False
    return True


def gnome_outputs():
    return gnome_eval(
        "JSON.stringify([...Array(global.display.get_n_monitors()).keys()].map(i => {"
        " const r = global.display.get_monitor_geometry(i);"
        " return {name: String(i), x: r.x, y: r.y, width: r.width, height: r.height}; }))")


def gnome_windows(outputs):
    windows = gnome_eval(
        "JSON.stringify(global.display.sort_windows_by_stacking(global.display.list_all_windows())"
        ".map((w, i) => { const r = w.get_frame_rect();"
        " return {title: w.get_title(), app_id: w.get_wm_class(), pid: w.get_pid(),"
        " x: r.x, y: r.y, width: r.width, height: r.height, monitor: w.get_monitor(),"
        " fullscreen: w.is_fullscreen(), focused: w.has_focus(), stack: i}; }))")
    order = sorted(range(len(outputs)), key=lambda i: (outputs[i]["x"], outputs[i]["y"]))
    for w in windows:
        m = w.pop("monitor")
        w["output"] = order.index(m) if 0 <= m < len(order) else -1
    return windows


def gnome_screenshot(output, path):
    shot = session_bus().get_object("org.gnome.Shell", "/org/gnome/Shell/Screenshot")
    ok, _ = shot.ScreenshotArea(output["x"], output["y"], output["width"], output["height"], False,
                                os.path.abspath(path), dbus_interface="org.gnome.Shell.Screenshot")
    if not ok:
        raise RuntimeError("ScreenshotArea failed")


def gnome_input():
    # A virtual pointer of Clutter's seat: its motion is input like any other
    # (the idle monitor counts it). Absolute, in the middle of the first
    # output: a corner would open the overview.
    gnome_eval(
        "const Clutter = imports.gi.Clutter;"
        " const seat = Clutter.get_default_backend().get_default_seat();"
        " const dev = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
        " const t = global.get_current_time() * 1000;"
        " dev.notify_absolute_motion(t, 950, 500); dev.notify_absolute_motion(t + 1000, 960, 510)")


def gnome_activate(pid):
    gnome_eval("global.display.list_all_windows().filter(w => w.get_pid() === %d)"
               ".forEach(w => w.activate(global.get_current_time()))" % pid)


# --- sway --------------------------------------------------------------------

def swaymsg(*args):
    out = subprocess.run(["swaymsg", "-r"] + list(args), check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def sway_outputs():
    outs = [o for o in swaymsg("-t", "get_outputs") if o.get("active")]
    result = [{"name": o["name"], "x": o["rect"]["x"], "y": o["rect"]["y"],
               "width": o["rect"]["width"], "height": o["rect"]["height"]} for o in outs]
    return sorted(result, key=lambda o: (o["x"], o["y"]))


def sway_ready():
    return len(sway_outputs()) == 2


def sway_windows(outputs):
    names = [o["name"] for o in outputs]
    found = []

    def walk(node, output, fullscreen_parent):
        if node.get("type") == "output":
            output = names.index(node["name"]) if node["name"] in names else -1
        is_window = node.get("type") in ("con", "floating_con") and node.get("pid") is not None
        if is_window:
            r = node["rect"]
            found.append({"title": node.get("name"), "app_id": node.get("app_id")
                          or (node.get("window_properties") or {}).get("class"),
                          "pid": node.get("pid"), "x": r["x"], "y": r["y"], "width": r["width"],
                          "height": r["height"], "output": output,
                          "fullscreen": node.get("fullscreen_mode", 0) != 0,
                          "focused": bool(node.get("focused")), "stack": -1})
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, output, fullscreen_parent)

    walk(swaymsg("-t", "get_tree"), -1, False)
    return found


def sway_screenshot(output, path):
    # Uncompressed: compressing a full output takes grim seconds on a busy
    # machine, while the break it shows runs on.
    subprocess.run(["grim", "-l", "0", "-o", output["name"], path], check=True)


def sway_switch_output(name, on):
    swaymsg("output", name, "enable" if on else "disable")
    # sway answers success either way; whether the output went is seen only
    # in its output list. sway 1.7 on its headless backend fails to commit a
    # disabled output ("Failed to commit output" in its log) and keeps it.
    deadline = time.monotonic() + 2
    while True:
        active = any(o["name"] == name for o in sway_outputs())
        if active == on:
            return
        if time.monotonic() > deadline:
            fail("sway kept %s %s: its headless backend cannot switch it" % (name, "on" if active else "off"), 3)
        time.sleep(0.1)


def sway_input():
    swaymsg("seat", "seat0", "cursor", "move", "10", "10")


def sway_activate(pid):
    swaymsg("[pid=%d]" % pid, "focus")


# --- KWin --------------------------------------------------------------------

def kwin_script(body):
    """Runs `body` (JavaScript that calls answer(value)) as a KWin script and
    returns the value, read back from KWin's log."""
    token = uuid.uuid4().hex
    code = "function answer(v) { print('TARRIO-ANSWER %s ' + JSON.stringify(v)); }\n%s\n" % (token, body)
    log = os.environ["TARRIO_COMPOSITOR_LOG"]
    with tempfile.NamedTemporaryFile("w", suffix=".js", dir=os.environ.get("XDG_RUNTIME_DIR"),
                                     delete=False) as f:
        f.write(code)
        path = f.name
    try:
        scripting = session_bus().get_object("org.kde.KWin", "/Scripting")
        script_id = int(scripting.loadScript(path, token, dbus_interface="org.kde.kwin.Scripting", signature="ss"))
        if script_id < 0:
            raise RuntimeError("loadScript refused the script")
        session_bus().get_object("org.kde.KWin", "/%d" % script_id).run(dbus_interface="org.kde.kwin.Script")
        marker = "TARRIO-ANSWER %s " % token
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with open(log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    at = line.find(marker)
                    if at >= 0:
                        return json.loads(line[at + len(marker):])
            time.sleep(0.05)
        raise RuntimeError("no answer from the script in KWin's log")
    finally:
        try:
            session_bus().get_object("org.kde.KWin", "/Scripting").unloadScript(
                token, dbus_interface="org.kde.kwin.Scripting")
        except Exception:
            pass
        os.unlink(path)


def kwin_outputs():
    outs = kwin_script(
        "let r = []; for (let i = 0; i < workspace.numScreens; ++i) {"
        " const a = workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop);"
        " r.push({name: String(i), x: a.x, y: a.y, width: a.width, height: a.height}); } answer(r);")
    return sorted(outs, key=lambda o: (o["x"], o["y"]))


def kwin_ready():
    return len(kwin_outputs()) == 2


def kwin_windows(outputs):
    windows = kwin_script(
        "const cs = workspace.clientList(); let r = [];"
        " for (let i = 0; i < cs.length; ++i) { const c = cs[i];"
        " r.push({title: c.caption, app_id: String(c.resourceClass), pid: c.pid,"
        " x: c.x, y: c.y, width: c.width, height: c.height, fullscreen: c.fullScreen,"
        " focused: c === workspace.activeClient, stack: c.stackingOrder}); }"
        " answer(r);")
    for w in windows:
        cx, cy = w["x"] + w["width"] // 2, w["y"] + w["height"] // 2
        w["output"] = next((i for i, o in enumerate(outputs)
                            if o["x"] <= cx < o["x"] + o["width"] and o["y"] <= cy < o["y"] + o["height"]), -1)
    return sorted(windows, key=lambda w: w["stack"])


def kwin_screenshot(output, path):
    import dbus
    read_end, write_end = os.pipe()
    try:
        shot = session_bus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        meta = shot.CaptureArea(output["x"], output["y"], output["width"], output["height"],
                                {"native-resolution": True}, dbus.types.UnixFd(write_end),
                                dbus_interface="org.kde.KWin.ScreenShot2")
    finally:
        os.close(write_end)
    with os.fdopen(read_end, "rb") as f:
        data = f.read()
    width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
    # QImage's 32-bit formats, little endian: B, G, R, A/X per pixel.
    rows = bytearray()
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        rows += rgb
    write_png(path, width, height, bytes(rows))


def kwin_activate(pid):
    kwin_script("const cs = workspace.clientList();"
                " for (let i = 0; i < cs.length; ++i) if (cs[i].pid === %d) workspace.activeClient = cs[i];"
                " answer(true);" % pid)


def wayland_request(sock, obj, opcode, payload=b"", fds=()):
    header = struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode)
    if fds:
        sock.sendmsg([header + payload], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("<%di" % len(fds), *fds))])
    else:
        sock.sendall(header + payload)


def wayland_string(text):
    data = text.encode() + b"\x00"
    data += b"\x00" * (-len(data) % 4)
    return struct.pack("<I", len(text) + 1) + data


def wayland_roundtrip(sock, callback_id, on_event=None):
    """Sends wl_display.sync and reads events until its callback is done."""
    wayland_request(sock, 1, 0, struct.pack("<I", callback_id))
    buffer = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("the compositor closed the connection")
        buffer += chunk
        while len(buffer) >= 8:
            obj, size_opcode = struct.unpack_from("<II", buffer)
            size = size_opcode >> 16
            if len(buffer) < size:
                break
            message, buffer = buffer[8:size], buffer[size:]
            if obj == 1 and (size_opcode & 0xFFFF) == 0:  # wl_display.error(object, code, message)
                failed, code, length = struct.unpack_from("<III", message)
                raise RuntimeError("protocol error %d on object %d: %s"
                                   % (code, failed, message[12:12 + length - 1].decode(errors="replace")))
            if obj == callback_id:
                return
            if on_event:
                on_event(obj, size_opcode & 0xFFFF, message)


def wayland_globals(sock):
    """Asks for the registry as object 2; returns {interface: (name, version)}."""
    found = {}

    def on_global(obj, opcode, message):
        if obj == 2 and opcode == 0:  # wl_registry.global(name, interface, version)
            name, length = struct.unpack_from("<II", message)
            interface = message[8:8 + length - 1].decode()
            version = struct.unpack_from("<I", message, 8 + length + (-length % 4))[0]
            found[interface] = (name, version)

    wayland_request(sock, 1, 1, struct.pack("<I", 2))  # wl_display.get_registry -> 2
    wayland_roundtrip(sock, 3, on_global)
    return found


def wayland_bind(sock, globals_found, interface, version, new_id):
    name = globals_found[interface][0]
    wayland_request(sock, 2, 0, struct.pack("<I", name) + wayland_string(interface)
                    + struct.pack("<II", version, new_id))


def kwin_input():
    # Spoken directly over the compositor's socket: a tiny client that needs
    # no build. KWin's fake input (org_kde_kwin_fake_input) when KWin offers
    # it to this client (with-compositor.sh names this Python in a desktop
    # entry, yet some starts of KWin still leave it out); otherwise the idle
    # protocol's own simulate_user_activity, which KWin handles as user
    # activity on the seat.
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.environ["WAYLAND_DISPLAY"])
    found = wayland_globals(sock)
    if found.get("org_kde_kwin_fake_input", (0, 0))[1] >= 3 and not os.environ.get("TARRIO_KWIN_IDLE_INPUT"):
        wayland_bind(sock, found, "org_kde_kwin_fake_input", 3, 4)
        wayland_request(sock, 4, 0, wayland_string("tarrio tests") + wayland_string("idle resume"))  # authenticate
        # pointer_motion_absolute(x, y), in the middle of the first output,
        # clear of the screen edges' actions.
        for x, y in ((950, 500), (960, 510)):
            wayland_request(sock, 4, 9, struct.pack("<ii", x * 256, y * 256))
        next_id = 5
    elif "org_kde_kwin_idle" in found and "wl_seat" in found:
        wayland_bind(sock, found, "wl_seat", 1, 4)
        wayland_bind(sock, found, "org_kde_kwin_idle", 1, 5)
        # get_idle_timeout(new_id 6, seat 4, timeout ms), then
        # simulate_user_activity on it, then release.
        wayland_request(sock, 5, 0, struct.pack("<III", 6, 4, 60000))
        wayland_request(sock, 6, 1)
        wayland_request(sock, 6, 0)
        next_id = 7
    else:
        fail("KWin offers neither org_kde_kwin_fake_input nor org_kde_kwin_idle", 3)
    wayland_roundtrip(sock, next_id)  # new ids come in order, without gaps
    sock.close()


# --- commands ----------------------------------------------------------------

ROUTES = {
    "gnome": (gnome_ready, gnome_outputs, gnome_windows, gnome_screenshot, gnome_activate, gnome_input),
    "sway": (sway_ready, sway_outputs, sway_windows, sway_screenshot, sway_activate, sway_input),
    "kwin": (kwin_ready, kwin_outputs, kwin_windows, kwin_screenshot, kwin_activate, kwin_input),
}


def main(argv):
    if KIND not in ROUTES:
        fail("TARRIO_COMPOSITOR is '%s': run under with-compositor.sh" % KIND, 2)
    ready, outputs, windows, screenshot, activate, make_input = ROUTES[KIND]
    command = argv[1] if len(argv) > 1 else ""
    try:
        if command == "ready":
            sys.exit(0 if ready() else 1)
        elif command == "outputs":
            print(json.dumps(outputs(), ensure_ascii=False))
        elif command == "windows":
            print(json.dumps(windows(outputs()), ensure_ascii=False))
        elif command == "screenshot" and len(argv) == 4:
            outs = outputs()
            index = int(argv[2])
            if not 0 <= index < len(outs):
                fail("no output %d" % index)
            screenshot(outs[index], argv[3])
        elif command == "activate" and len(argv) == 3:
            activate(int(argv[2]))
        elif command == "input":
            make_input()
        elif command == "output" and len(argv) == 4 and argv[3] in ("on", "off"):
            if KIND != "sway":
                fail("%s: no output switch for a test" % KIND, 3)
            sway_switch_output(argv[2], argv[3] == "on")
        else:
            fail("usage: compositor-ctl.py ready|outputs|windows|screenshot N FILE|activate PID|input|"
                 "output NAME on|off", 2)
    except SystemExit:
        raise
    except Exception as e:  # the story for the test's message
        fail("%s %s: %s" % (KIND, command, e))
    sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv)
