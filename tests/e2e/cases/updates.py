"""What the update cases share: a copy of the application's bundle to update, packages made
from it, signed with the build's test key, offered by the stand-in, and the offer box."""

import hashlib
import json
import os
import shutil

from harness import signing
from harness.poll import CaseFailure, check, wait_until
from harness.ui import choose_menu_item

from cases import app

VERSION = "9.9.9"
ENDPOINT = "/desktop/latest.json"
PACKAGE_PATH = f"/desktop/murravine-{VERSION}.tar.gz"
APP_MENU, CHECK_ITEM = 0, 1
OFFER = "Update available"
FAILED = "Update failed"
EXECUTABLE = "Contents/MacOS/murravine"


def bundle_of(program):
    """The application bundle that holds `program` (Murravine.app/Contents/MacOS/murravine)."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(program))))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(root):
    """Every file and directory under `root`: its mode and, for files, a digest."""
    out = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            d = digest(path) if os.path.isfile(path) and not os.path.islink(path) else None
            out[os.path.relpath(path, root)] = (st.st_mode, d)
    return out


def installed_copy(s, args, parent=None):
    """Copies the application's bundle to `parent` (default: the run's work directory) and
    returns (bundle, program): updates replace only that copy, never the build tree's."""
    parent = parent or os.path.join(s.work, "installed")
    os.makedirs(parent, exist_ok=True)
    bundle = os.path.join(parent, "Murravine.app")
    shutil.copytree(bundle_of(args.app), bundle, symlinks=True)
    return bundle, os.path.join(bundle, "Contents", "MacOS", os.path.basename(args.app))


def new_release(bundle):
    """A package of the bundle whose executable is a new build: the same program with bytes
    appended, which an ELF executable ignores, so that it runs and can be told apart.
    Returns (package, the new executable's digest)."""
    with open(os.path.join(bundle, EXECUTABLE), "rb") as f:
        executable = f.read() + f"\0murravine release {VERSION}\0".encode()
    return (signing.tree_archive(bundle, replace={EXECUTABLE: executable}),
            hashlib.sha256(executable).hexdigest())


def offer(s, args, package, signed_for=VERSION):
    """Has the stand-in offer VERSION with `package`, signed with the build's test key for
    the version `signed_for`."""
    name = os.path.basename(PACKAGE_PATH)
    signature = signing.sign_with_key(os.path.join(s.work, "signing"), args.update_key, name,
                                      package, signed_for)
    manifest = {"version": VERSION, "notes": "A release for the test.",
                "pub_date": "2030-01-01T00:00:00Z",
                "url": f"https://www.murravine.app{PACKAGE_PATH}", "signature": signature}
    s.standin.route(ENDPOINT, body=json.dumps(manifest), content_type="application/json")
    s.standin.route(PACKAGE_PATH, body=package, content_type="application/gzip")


def answer_offer(s, proc, win, choice):
    """Check for Updates… from the menu, then `choice` ("Restart now" or "Later") in the box
    "Update available"; returns once the box has closed."""
    choose_menu_item(s.display, proc.pid, win, APP_MENU, CHECK_ITEM)
    app.wait_request(s, proc, ENDPOINT, app.STEP_TIMEOUT)
    box = s.display.wait_dialog(proc.pid, OFFER, app.STEP_TIMEOUT,
                                lambda: app.wait_alive(s, proc, "the offer", lambda: True, 0))
    # The box's two buttons share its bottom row: "Later" on the left, "Restart now" on the
    # right (the desktop puts the affirmative one last).
    g = s.display.geometry(box)
    x = g["x"] + (g["width"] // 4 if choice == "Later" else 3 * g["width"] // 4)
    s.display.click(x, g["y"] + g["height"] - 12)
    app.wait_alive(s, proc, "the offer box to close",
                   lambda: box not in s.display.find_windows(pid=proc.pid, visible_only=True),
                   app.STEP_TIMEOUT)
    app.wait_request(s, proc, PACKAGE_PATH, app.STEP_TIMEOUT)


def running_executable(pid):
    """The digest of the program that process `pid` runs now, and whether its file is gone
    from where it was started (a bundle swapped away under it)."""
    link = os.readlink(f"/proc/{pid}/exe")
    with open(f"/proc/{pid}/exe", "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), link.endswith(" (deleted)")


def children(pid):
    """The child processes of `pid`: [(command name, state)], sorted."""
    out = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                kids = f.read().split()
        except FileNotFoundError:
            continue
        for kid in kids:
            try:
                with open(f"/proc/{kid}/stat") as f:
                    stat = f.read()
            except FileNotFoundError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            state = stat[stat.rindex(")") + 2]
            out.append((name, state))
    return sorted(out)


def expect_failed_install(s, proc, win, line_start, bundle, before, staging_dirs):
    """After "Restart now": the box "Update failed", one diagnostic line that starts with
    `line_start`, the bundle as it was, and no staging directory left in `staging_dirs`."""
    box = s.display.wait_dialog(proc.pid, FAILED, app.STEP_TIMEOUT,
                                lambda: app.wait_alive(s, proc, FAILED, lambda: True, 0))
    s.screenshot("update-failed.png")
    lines = s.diagnostics("app")
    check(len(lines) == 1 and lines[0].startswith(line_start),
          f"diagnostic lines: {lines}; expected one starting {line_start!r}")
    check(snapshot(bundle) == before, "the application bundle changed")
    for directory in staging_dirs:
        left = [n for n in os.listdir(directory) if n.startswith("murravine-")]
        check(not left, f"staging left in {directory}: {left}")
    s.display.focus(box)
    s.display.keys("Return")
    check(s.display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "window \"main\" does not answer pings after the failed install")
    check(proc.poll() is None, f"the application exited with {proc.returncode}")


def launch_installed(s, program):
    """Starts the installed copy and returns (process, window "main") once the journal has
    loaded."""
    proc = s.launch("app", [program])
    app.wait_request(s, proc, "/__loaded")
    return proc, app.main_window(s, proc)


def refused_with_restart_now(s, args, bundle, program, package, line_start, signed_for=VERSION):
    """The whole road of an install that must fail: offer `package`, "Restart now", then
    expect_failed_install with the bundle as it was before the offer."""
    before = snapshot(bundle)
    offer(s, args, package, signed_for)
    proc, win = launch_installed(s, program)
    answer_offer(s, proc, win, "Restart now")
    expect_failed_install(s, proc, win, line_start, bundle, before,
                          (os.path.dirname(bundle), s.env.get("TMPDIR", "/tmp")))
