"""Check for Updates… from the application menu.

The check asks the service's update endpoint with Accept "application/json" and the
self-updater's own user agent. "No update" (204) shows the box "Murravine is up to date"; an
endpoint that answers 404 or 500 shows "Could not check for updates" and writes the check's
error on standard error. Each box is dismissed before the next check.
"""

import re

from harness.poll import CaseFailure, check
from harness.standin import header
from harness.ui import choose_menu_item

from cases import app

ENDPOINT = "/desktop/latest.json"
APP_MENU, CHECK_ITEM = 0, 1
UP_TO_DATE = "Murravine is up to date"
CHECK_FAILED = "Could not check for updates"
FAILED_LINE = ("[desktop] update check failed: Could not fetch a valid release JSON from the "
               "remote")


def check_from_menu(s, proc, win, status, title, shot):
    """Runs one check from the menu with the endpoint answering `status`; returns the request."""
    s.standin.route(ENDPOINT, status=status, body=b"" if status == 204 else b"no release\n",
                    content_type="text/plain")
    before = len(s.standin.requests(ENDPOINT))
    choose_menu_item(s.display, proc.pid, win, APP_MENU, CHECK_ITEM)
    request = app.wait_request(s, proc, ENDPOINT, app.STEP_TIMEOUT, count=before + 1)[before]

    def alive():
        app.wait_alive(s, proc, f"the box {title!r}", lambda: True, 0)
    box = s.display.wait_dialog(proc.pid, title, app.STEP_TIMEOUT, alive)
    if shot:
        s.screenshot(shot)
    others = [t for w, t in s.display.dialogs(proc.pid).items() if w != box]
    check(not others, f"besides {title!r} these boxes are open: {others}")
    transient = s.display.property(box, "WM_TRANSIENT_FOR")
    check(transient.endswith(hex(win)),
          f"the box {title!r} does not belong to window \"main\" ({hex(win)}): {transient}")
    # Dismissed as a person does: Return on its one button.
    s.display.focus(box)
    s.display.keys("Return")
    app.wait_alive(s, proc, f"the box {title!r} to close",
                   lambda: box not in s.display.find_windows(pid=proc.pid, visible_only=True),
                   app.STEP_TIMEOUT)
    return request


def run(s, args):
    s.start_display()
    standin = s.start_standin()
    proc = app.launch(s, args)
    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)

    request = check_from_menu(s, proc, win, 204, UP_TO_DATE, "up-to-date.png")
    check(request["method"] == "GET" and header(request, "Host") == "www.murravine.app",
          f"the update check was {request['method']} to host {header(request, 'Host')!r}")
    accept = header(request, "Accept")
    check(accept == "application/json", f"the update check's Accept header is {accept!r}")
    agent = header(request, "User-Agent") or ""
    check(re.search(r"self-updater/\d+\.\d+", agent) and agent != app.USER_AGENT,
          f"the update check's user agent {agent!r} does not name the self-updater and its "
          "version")
    check(s.diagnostics("app") == [],
          f"a check that found no update wrote {s.diagnostics('app')}")

    for status in (404, 500):
        check_from_menu(s, proc, win, status, CHECK_FAILED,
                        "check-failed.png" if status == 404 else None)
        # One line for each failed check. A background check (the first comes 20 s after the
        # start) that happens to run meanwhile fails the same way and writes the same line, so
        # the lines are counted against the failed answers the stand-in gave.
        def one_line_each():
            failed = [r for r in standin.requests(ENDPOINT) if r.get("status") in (404, 500)]
            lines = s.diagnostics("app")
            return lines == [FAILED_LINE] * len(failed)
        try:
            app.wait_alive(s, proc, "one update-check failure line for each failed check",
                           one_line_each, app.STEP_TIMEOUT)
        except CaseFailure as e:
            answers = [r.get("status") for r in standin.requests(ENDPOINT)]
            raise CaseFailure(f"{e}: the endpoint answered {answers}; diagnostic lines: "
                              f"{s.diagnostics('app')}") from None
