"""An update whose package is signed with a key that is not the project's is refused.

Check for Updates… finds 9.9.9 offered; the box "Update available" appears; the user chooses
"Later"; the application downloads the package, refuses it for its signature and says so on
standard error, shows no box, keeps running, and its bundle is unchanged.

The application runs from a copy of its bundle in the run's private directory: an install that
wrongly went ahead would replace only that copy, never the build tree's.
"""

import json
import os
import shutil

from harness import signing
from harness.poll import check
from harness.standin import header
from harness.ui import choose_menu_item

from cases import app
from cases.updates import bundle_of, snapshot

VERSION = "9.9.9"
ENDPOINT = "/desktop/latest.json"
PACKAGE_PATH = f"/desktop/murravine-{VERSION}.tar.gz"
APP_MENU, CHECK_ITEM = 0, 1
OFFER = "Update available"
REFUSED_LINE = ("[desktop] background update install failed: The signature was created with a "
                "different key than the one provided")


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()

    bundle = os.path.join(s.work, "installed", "Murravine.app")
    shutil.copytree(bundle_of(args.app), bundle, symlinks=True)
    program = os.path.join(bundle, "Contents", "MacOS", os.path.basename(args.app))
    before = snapshot(bundle)

    package = signing.bundle_archive({
        "Contents/MacOS/murravine": b"#!/bin/sh\necho 'not the application'\nexit 3\n"})
    name = os.path.basename(PACKAGE_PATH)
    signature = signing.sign_with_new_key(os.path.join(s.work, "foreign-key"), name, package,
                                          VERSION)
    manifest = {"version": VERSION, "notes": "A release signed with another key.",
                "pub_date": "2030-01-01T00:00:00Z",
                "url": f"https://www.murravine.app{PACKAGE_PATH}", "signature": signature}
    standin.route(ENDPOINT, body=json.dumps(manifest), content_type="application/json")
    standin.route(PACKAGE_PATH, body=package, content_type="application/gzip")

    proc = s.launch("app", [program])

    def alive():
        app.wait_alive(s, proc, "the application", lambda: True, 0)

    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)
    choose_menu_item(display, proc.pid, win, APP_MENU, CHECK_ITEM)
    app.wait_request(s, proc, ENDPOINT, app.STEP_TIMEOUT)

    box = display.wait_dialog(proc.pid, OFFER, app.STEP_TIMEOUT, alive)
    s.screenshot("offer.png")
    # The box's two buttons share its bottom row: "Later" on the left, "Restart now" on the
    # right (the desktop puts the affirmative one last).
    g = display.geometry(box)
    display.click(g["x"] + g["width"] // 4, g["y"] + g["height"] - 12)
    app.wait_alive(s, proc, "the offer box to close",
                   lambda: box not in display.find_windows(pid=proc.pid, visible_only=True),
                   app.STEP_TIMEOUT)

    download = app.wait_request(s, proc, PACKAGE_PATH, app.STEP_TIMEOUT)[0]
    check(header(download, "Accept") == "application/octet-stream",
          f"the package was downloaded with Accept {header(download, 'Accept')!r}")
    app.wait_alive(s, proc, "the install to end", lambda: s.diagnostics("app"),
                   app.STEP_TIMEOUT)
    lines = s.diagnostics("app")
    check(lines == [REFUSED_LINE], f"diagnostic lines: {lines}; expected only {REFUSED_LINE!r}"
                                   " (a line of the \"Restart now\" road means the click missed "
                                   "\"Later\")")
    check(display.dialogs(proc.pid) == {},
          f"boxes open after a refused install after \"Later\": {display.dialogs(proc.pid)}")
    check(display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "window \"main\" does not answer pings after the refused install")
    check(proc.poll() is None, f"the application exited with {proc.returncode}")
    check(snapshot(bundle) == before, "the application bundle changed")
