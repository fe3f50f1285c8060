"""A sign-in outlives the application: the service sets a cookie with a lifetime of 30 days on
the journal page; the user quits with Ctrl+Q and starts the application again (same user, same
home); the first request for the journal page carries that cookie. A session cookie set beside
it ends with the application. The website data lies under the user's data and cache
directories, in directories named by the identifier that only the user may enter."""

import os
import stat

from harness.poll import check
from harness.standin import JOURNAL_PAGE, header

from cases import app

IDENTIFIER = "app.murravine.desktop"
KEPT = "murravine_sid=kept-30-days"
SESSION = "murravine_tab=this-run-only"
QUIT_TIMEOUT = 20


def cookies(record):
    value = header(record, "Cookie") or ""
    return sorted(part.strip() for part in value.split(";") if part.strip())


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    # 30 days, as the service sets it; and one without a lifetime.
    standin.route("/journal", body=JOURNAL_PAGE, headers={
        "Set-Cookie": f"{KEPT}; Max-Age=2592000; Path=/; Secure; HttpOnly; SameSite=Lax",
    })
    standin.route("/__loaded", status=204, headers={
        "Set-Cookie": f"{SESSION}; Path=/; Secure; SameSite=Lax",
    })

    first = app.launch(s, args, name="app-first")
    app.wait_request(s, first, "/__loaded")
    first_journal = standin.requests("/journal")
    check(len(first_journal) == 1 and cookies(first_journal[0]) == [],
          f"the first launch's journal request carried cookies {cookies(first_journal[0])}: "
          "the run's home was not fresh")
    win = app.main_window(s, first)
    # The page's own later request shows that the engine took both cookies.
    standin.route("/__report", status=204)
    app.wait_alive(s, first, "a request of the page carrying both cookies",
                   lambda: [r for r in standin.requests("/__report")
                            if KEPT in cookies(r)], app.STEP_TIMEOUT)

    # Quit as a person does.
    display.focus(win)
    display.keys("ctrl+q")
    try:
        code = first.wait(timeout=QUIT_TIMEOUT)
    except Exception:
        code = None
    check(code == 0, f"Ctrl+Q did not end the application with status 0 within {QUIT_TIMEOUT} s "
                     f"(status {code}); its output:\n{s.log_tail('app-first')}")

    second = app.launch(s, args, name="app-second")
    journal = app.wait_request(s, second, "/journal", count=2)
    got = cookies(journal[1])
    check(got == [KEPT], f"the first journal request after the restart carried cookies {got}, "
                         f"expected only {KEPT!r}")
    app.wait_request(s, second, "/__loaded", count=2)
    check(second.poll() is None, f"the second launch exited with {second.returncode}")

    for base in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
        path = os.path.join(s.env[base], IDENTIFIER)
        check(os.path.isdir(path) and not os.path.islink(path),
              f"no website data directory {path}")
        mode = stat.S_IMODE(os.stat(path).st_mode)
        check(mode == 0o700, f"{path} has mode {mode:o}, expected 700")
