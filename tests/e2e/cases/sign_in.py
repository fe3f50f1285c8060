"""What the cases about website data share: the service signs the user in with a cookie that
lives 30 days (and sets a session cookie beside it), the user quits with Ctrl+Q and starts the
application again with the same home.

The journal page also loads a stylesheet that may be cached for a day, so a case can tell
whether the web engine's HTTP cache kept it across the restart."""

import glob
import os

from harness.poll import check
from harness.standin import JOURNAL_PAGE, header

from cases import app

IDENTIFIER = "app.murravine.desktop"
KEPT = "murravine_sid=kept-30-days"
SESSION = "murravine_tab=this-run-only"
STYLESHEET = "/kept.css"
QUIT_TIMEOUT = 20
BOX_TITLE = "Website data cannot be kept"

PAGE = JOURNAL_PAGE.replace(b"<title>Journal</title>",
                            b'<title>Journal</title><link rel="stylesheet" href="/kept.css">', 1)


def cookies(record):
    value = header(record, "Cookie") or ""
    return sorted(part.strip() for part in value.split(";") if part.strip())


def serve(standin):
    # 30 days, as the service sets it; and one without a lifetime.
    standin.route("/journal", body=PAGE, headers={
        "Set-Cookie": f"{KEPT}; Max-Age=2592000; Path=/; Secure; HttpOnly; SameSite=Lax",
    })
    standin.route("/__loaded", status=204, headers={
        "Set-Cookie": f"{SESSION}; Path=/; Secure; SameSite=Lax",
    })
    standin.route("/__report", status=204)
    standin.route(STYLESHEET, body=b"main{border-top:1px solid #ccc}\n", content_type="text/css",
                  headers={"Cache-Control": "max-age=86400"})


def data_dir(s):
    return os.path.join(s.env["XDG_DATA_HOME"], IDENTIFIER)


def cache_dir(s):
    return os.path.join(s.env["XDG_CACHE_HOME"], IDENTIFIER)


def cache_records(directory):
    """The HTTP cache's stored answers under `directory`."""
    return glob.glob(os.path.join(glob.escape(directory), "WebKitCache", "*", "Records", "*",
                                  "Resource", "*"))


def first_start(s, args, name="app-first"):
    """Starts the application on a fresh home; returns it and window "main" once the engine has
    taken both cookies."""
    proc = app.launch(s, args, name=name)
    app.wait_request(s, proc, "/__loaded")
    first_journal = s.standin.requests("/journal")
    check(len(first_journal) == 1 and cookies(first_journal[0]) == [],
          f"the first launch's journal request carried cookies {cookies(first_journal[0])}: "
          "the run's home was not fresh")
    win = app.main_window(s, proc)
    # The page's own later request shows that the engine took both cookies.
    app.wait_alive(s, proc, "a request of the page carrying both cookies",
                   lambda: [r for r in s.standin.requests("/__report")
                            if KEPT in cookies(r)], app.STEP_TIMEOUT)
    return proc, win


def quit_app(s, proc, win):
    """Quits as a person does, with Ctrl+Q in window "main"; fails unless the status is 0."""
    s.display.focus(win)
    s.display.keys("ctrl+q")
    code = app.exit_status(proc, QUIT_TIMEOUT)
    check(code == 0, f"Ctrl+Q did not end the application with status 0 within {QUIT_TIMEOUT} s "
                     f"(status {code}); its output:\n{s.log_tail(proc.name)}")


def start_again(s, args, name="app-second"):
    """Starts the application again; returns it and the cookies of its first journal request."""
    count = len(s.standin.requests("/journal"))
    proc = app.launch(s, args, name=name)
    journal = app.wait_request(s, proc, "/journal", count=count + 1)
    got = cookies(journal[count])
    app.wait_request(s, proc, "/__loaded", count=count + 1)
    check(proc.poll() is None, f"the start again exited with {proc.returncode}")
    return proc, got


def check_private_dir(path):
    check(os.path.isdir(path), f"no website data directory {path}")
    mode = os.stat(path).st_mode & 0o7777
    check(mode == 0o700, f"{path} has mode {mode:o}, expected 700")


def check_no_box(s, proc, win):
    """No message box is open; the application has handled everything sent to it so far."""
    check(s.display.ping(s.ping_path, win, app.STEP_TIMEOUT), "the application does not answer")
    boxes = s.display.dialogs(proc.pid)
    check(not boxes, f"unexpected message boxes: {boxes}")
