"""The test's X display: Xvfb, the window manager, screenshots and window queries.

Xvfb picks a free display number itself (-displayfd). Window queries go through the ordinary
X tools (xdotool, xwininfo, xprop); screenshots through ImageMagick's `import`.
"""

import os
import re
import select
import subprocess
import time

from .poll import CaseFailure, wait_until

SCREEN_W, SCREEN_H = 1920, 1080


def _tool(env, *argv, timeout=10):
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout)


class Shot:
    """A screenshot as raw RGB bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"({x}, {y}) is outside the {self.width}x{self.height} screen")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region_pixels(self, x, y, w, h):
        rows = []
        for yy in range(max(0, y), min(self.height, y + h)):
            i = (yy * self.width + max(0, x)) * 3
            rows.append(self.data[i:i + 3 * (min(self.width, x + w) - max(0, x))])
        return b"".join(rows)

    def save_png(self, path, env):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", path], input=self.data, env=env, capture_output=True,
                       timeout=30, check=True)


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


class Display:
    def __init__(self, procs, env):
        self.procs = procs
        self.env = dict(env)
        self.number = None

    def start(self, timeout=20):
        read_fd, write_fd = os.pipe()
        try:
            self.procs.start("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp",
                                      "-noreset"], env=self.env, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            text = b""
            deadline = time.monotonic() + timeout
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise CaseFailure(f"Xvfb did not report a display within {timeout} s "
                                      f"(see {self.procs.log_path('xvfb')})")
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise CaseFailure(f"Xvfb exited before reporting a display "
                                      f"(see {self.procs.log_path('xvfb')})")
                text += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.number = int(text.strip())
        self.env["DISPLAY"] = f":{self.number}"
        return self

    def start_wm(self, wm_path, timeout=10):
        self.procs.start("wm", [wm_path], env=self.env)
        wait_until("the window manager to own the screen",
                   lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                   _tool(self.env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
                   timeout)

    # --- screenshots -----------------------------------------------------------------------

    def screenshot(self):
        result = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"],
                                env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=30)
        expected = SCREEN_W * SCREEN_H * 3
        if result.returncode != 0 or len(result.stdout) != expected:
            raise CaseFailure(f"screenshot failed ({result.returncode}, {len(result.stdout)} "
                              f"bytes): {result.stderr.decode(errors='replace').strip()}")
        return Shot(SCREEN_W, SCREEN_H, result.stdout)

    def save_screenshot(self, path):
        self.screenshot().save_png(path, self.env)
        return path

    # --- windows ---------------------------------------------------------------------------

    def find_windows(self, name=None, pid=None, visible_only=False):
        """Window ids whose name matches the regular expression `name` (and of process `pid`)."""
        # xdotool matches any one of the given conditions unless told to match all of them.
        argv = ["xdotool", "search", "--all"]
        if visible_only:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        if name is not None:
            argv += ["--name", name]
        elif pid is None:
            argv += ["--name", ""]
        result = _tool(self.env, *argv)
        return [int(line) for line in result.stdout.split()]

    def wait_window(self, name, timeout, pid=None, visible_only=True):
        ids = wait_until(f"a window named {name!r}" + (f" of pid {pid}" if pid else ""),
                         lambda: self.find_windows(name, pid, visible_only), timeout)
        if len(ids) != 1:
            raise CaseFailure(f"expected one window named {name!r}, found {len(ids)}: {ids}")
        return ids[0]

    def geometry(self, window):
        """x, y (absolute), width, height and map state of a window, from xwininfo."""
        result = _tool(self.env, "xwininfo", "-id", str(window))
        if result.returncode != 0:
            return None
        text = result.stdout

        def field(label):
            m = re.search(rf"{label}:\s+(\S+)", text)
            return m.group(1) if m else None

        return {"x": int(field("Absolute upper-left X")),
                "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "map_state": field("Map State")}

    def is_viewable(self, window):
        g = self.geometry(window)
        return bool(g) and g["map_state"] == "IsViewable"

    def property(self, window, name):
        result = _tool(self.env, "xprop", "-id", str(window), name)
        return result.stdout.strip() if result.returncode == 0 else ""

    def wm_check_window(self):
        text = _tool(self.env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", text)
        if not m:
            raise CaseFailure("the window manager's check window is not published")
        return int(m.group(1), 16)

    def resize(self, window, width, height):
        _tool(self.env, "xdotool", "windowsize", str(window), str(width), str(height))

    def minimise(self, window):
        _tool(self.env, "xdotool", "windowminimize", str(window))

    def activate(self, window):
        _tool(self.env, "xdotool", "windowactivate", str(window))

    def focused(self):
        """The window that has the keyboard focus, or None."""
        out = _tool(self.env, "xdotool", "getwindowfocus").stdout.strip()
        return int(out) if out.isdigit() else None

    def focus(self, window, timeout=10):
        """Activates `window` through the window manager and waits until it has the focus."""
        self.activate(window)
        wait_until(f"window {window} to have the keyboard focus",
                   lambda: self.focused() == window, timeout)

    # --- input, as a person gives it -------------------------------------------------------

    def keys(self, *names):
        """Presses and releases keys (xdotool names: "F10", "Down", "ctrl+r") in order; they go
        to the window that has the keyboard focus, or to the grab of an open menu."""
        result = _tool(self.env, "xdotool", "key", *names)
        if result.returncode != 0:
            raise CaseFailure(f"xdotool key {' '.join(names)} failed: {result.stderr.strip()}")

    def click(self, x, y):
        """Moves the pointer to (x, y) on the screen and clicks the first button there."""
        result = _tool(self.env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")
        if result.returncode != 0:
            raise CaseFailure(f"click at {x},{y} failed: {result.stderr.strip()}")

    # --- message boxes ---------------------------------------------------------------------

    def dialogs(self, pid):
        """The visible dialog windows of process `pid`, as {window id: title}."""
        out = {}
        for window in self.find_windows(pid=pid, visible_only=True):
            kind = self.property(window, "_NET_WM_WINDOW_TYPE")
            if "_NET_WM_WINDOW_TYPE_DIALOG" not in kind:
                continue
            m = re.search(r'= "(.*)"$', self.property(window, "WM_NAME"))
            out[window] = m.group(1) if m else ""
        return out

    def wait_dialog(self, pid, title, timeout, alive=None):
        """The one visible dialog of `pid` whose window title is exactly `title`.

        `alive`, when given, is called on each poll and raises when waiting is pointless."""
        def probe():
            if alive:
                alive()
            return [w for w, t in self.dialogs(pid).items() if t == title]
        try:
            found = wait_until(f"a dialog titled {title!r}", probe, timeout)
        except CaseFailure as e:
            raise CaseFailure(f"{e}; open dialogs: {self.dialogs(pid) or 'none'}") from None
        if len(found) != 1:
            raise CaseFailure(f"expected one dialog titled {title!r}, found {found}")
        return found[0]

    def ping(self, ping_path, window, timeout=5.0):
        """True if the window's client answered _NET_WM_PING within `timeout` seconds."""
        result = subprocess.run([ping_path, str(window), str(int(timeout * 1000))],
                                env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=timeout + 10)
        return result.returncode == 0
