"""Sign-in links of the application's own scheme, passed on the command line as the desktop
passes them (the link as the first argument).

A second launch with a link hands it to the running instance and exits: a valid code brings the
minimised window back and loads the service's callback page in it, with the code and the start
page as its query; a malformed code loads nothing and writes its diagnostic line; an error
loads the login page in its error state. A first launch with a link opens the window on the
callback page: the start page never replaces it.
"""

import time

from harness import pages
from harness.poll import check
from harness.standin import header

from cases import app

CODE_LINK = "murravine://auth-callback?code=abc-123_X"
CODE_QUERY = "code=abc-123_X&next=%2Fjournal"
MALFORMED_LINK = "murravine://auth-callback?code=a.b"
MALFORMED_LINE = "[desktop] ignoring malformed auth code"
ERROR_LINK = "murravine://auth-callback?error=access_denied&error_description=denied"
COLD_LINK = "murravine://auth-callback?code=Cold_start-9"
COLD_QUERY = "code=Cold_start-9&next=%2Fjournal"

HAND_OVER_TIMEOUT = 20


def hand_over(s, args, name, link):
    """Launches the application again with `link`; it must hand the link over and exit 0."""
    code = app.exit_status(s.launch(name, [args.app, link]), HAND_OVER_TIMEOUT)
    check(code == 0, f"the launch with {link} ended with {code} (None: still running after "
                     f"{HAND_OVER_TIMEOUT} s); its output:\n{s.log_tail(name)}")


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    pages.serve(standin, "/journal", "journal")
    pages.serve(standin, "/auth/callback", "callback")
    pages.serve(standin, "/login", "login")
    proc = app.launch(s, args)

    def wait(what, condition, timeout=app.STEP_TIMEOUT, running=proc):
        return app.wait_alive(s, running, what, condition, timeout)

    wait("the journal page to load", lambda: pages.loads(standin, "journal"), app.START_TIMEOUT)
    win = app.main_window(s, proc)
    display.minimise(win)
    wait("window \"main\" to be minimised", lambda: not display.is_viewable(win))

    # A valid code: the window comes back and loads the callback page.
    hand_over(s, args, "link-code", CODE_LINK)
    callback = app.wait_request(s, proc, "/auth/callback", app.STEP_TIMEOUT)[0]
    check(callback["method"] == "GET" and header(callback, "Host") == "www.murravine.app",
          f"the callback was requested with {callback['method']} from host "
          f"{header(callback, 'Host')!r}")
    check(callback["query"] == CODE_QUERY,
          f"the callback's query is {callback['query']!r}, expected {CODE_QUERY!r}")
    loaded = wait("the callback page to load", lambda: pages.loads(standin, "callback"))[0]
    check(loaded["history"] == "2" and loaded["opener"] == "0",
          f"the callback page loaded with history length {loaded['history']} and opener "
          f"{loaded['opener']}: not in place of the journal page")
    wait("window \"main\" to be shown again", lambda: display.is_viewable(win))
    check("_NET_WM_STATE_HIDDEN" not in display.property(win, "_NET_WM_STATE"),
          "window \"main\" is still marked hidden after the sign-in link")
    check(display.find_windows(app.TITLE, visible_only=True) == [win],
          "window \"main\" is not the one visible window titled Murravine")

    # A malformed code: its line, nothing loaded. The error link after it is handled after it,
    # so once the login page is asked for, the malformed link is done.
    hand_over(s, args, "link-malformed", MALFORMED_LINK)
    wait("the malformed-code line", lambda: MALFORMED_LINE in s.diagnostics("app"))
    hand_over(s, args, "link-error", ERROR_LINK)
    login = app.wait_request(s, proc, "/login", app.STEP_TIMEOUT)[0]
    check(login["query"] == "error=oauth_failed",
          f"the login page was requested with the query {login['query']!r}, expected "
          "'error=oauth_failed'")
    check(len(standin.requests("/auth/callback")) == 1,
          f"the callback was requested {len(standin.requests('/auth/callback'))} times: the "
          "malformed code loaded something")
    check(s.diagnostics("app") == [MALFORMED_LINE],
          f"diagnostic lines: {s.diagnostics('app')}, expected only {MALFORMED_LINE!r}")
    for name in ("link-code", "link-malformed", "link-error"):
        check(s.diagnostics(name) == [], f"the launch {name} wrote {s.diagnostics(name)}: the "
                                         "link must be handled by the running instance")

    # A first launch with a link.
    s.procs.stop(proc)
    started = time.monotonic()
    cold = s.launch("app-cold", [args.app, COLD_LINK])
    wait("the callback of the first launch", lambda: [
        r for r in standin.requests("/auth/callback") if r["time"] > started],
         app.START_TIMEOUT, running=cold)
    loaded = wait("the callback page of the first launch to load", lambda: [
        r for r in pages.loads(standin, "callback") if r["time"] > started], running=cold)[0]
    requests = [r for r in standin.requests() if r["time"] > started]
    paths = [(r["path"], r["query"]) for r in requests]
    calls = [r for r in requests if r["path"] == "/auth/callback"]
    check(len(calls) == 1 and calls[0]["query"] == COLD_QUERY,
          f"the first launch requested {paths}; expected one callback with {COLD_QUERY!r}")
    # The start page may be asked for before the link is handled, never after: it would replace
    # the sign-in.
    late = [r["path"] for r in requests if r["path"] in ("/journal", "/login")
            and r["time"] > calls[0]["time"]]
    check(not late, f"after the callback the first launch requested {late}: {paths}")
    check(loaded["opener"] == "0", "the callback page of the first launch has an opener")
    check(len(display.find_windows(app.TITLE, pid=cold.pid, visible_only=True)) == 1,
          "the first launch with a link shows no window titled Murravine")
