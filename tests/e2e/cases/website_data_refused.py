"""A data directory that cannot be used: the directory above the user's data directory can be
written by every user. The application still runs, with website data for the session only, and
says so once per start: a box over window "main" that names the directory, says why it was
refused and how to fix it, and a line on standard error with the same words. The page loads and
the application answers while the box is open. A second launch that hands over to the running
one shows no second box; after Ctrl+Q and a new start the box is back, the sign-in is gone, and
nothing was written below the refused directory."""

import os

from harness.poll import check

from harness.ui import view_origin

from cases import app, sign_in

# The journal page's background (harness/standin.py), and a point of the view left of where the
# box is centred.
PAGE_BACKGROUND = (0xf4, 0xf1, 0xea)
BESIDE_BOX = (20, 400)


def box_shown(s, proc, win):
    """The one box of this start: over window "main", the only dialog. Returns its id."""
    def alive():
        app.wait_alive(s, proc, f"the box {sign_in.BOX_TITLE!r}", lambda: True, 0)
    box = s.display.wait_dialog(proc.pid, sign_in.BOX_TITLE, app.STEP_TIMEOUT, alive)
    others = [t for w, t in s.display.dialogs(proc.pid).items() if w != box]
    check(not others, f"besides {sign_in.BOX_TITLE!r} these boxes are open: {others}")
    transient = s.display.property(box, "WM_TRANSIENT_FOR")
    check(transient.endswith(hex(win)),
          f"the box does not belong to window \"main\" ({hex(win)}): {transient}")
    return box


def dismiss(s, proc, box):
    s.display.focus(box)
    s.display.keys("Return")
    app.wait_alive(s, proc, "the box to close",
                   lambda: box not in s.display.find_windows(pid=proc.pid, visible_only=True),
                   app.STEP_TIMEOUT)


def run(s, args):
    s.start_display()
    standin = s.start_standin()
    sign_in.serve(standin)
    above = os.path.dirname(s.env["XDG_DATA_HOME"])
    os.chmod(above, 0o777)
    data = sign_in.data_dir(s)
    line = (f"[desktop] website data is kept for this session only: {data} lies below {above}, "
            f"which can be written by every user: take that away (chmod o-w {above})")

    first, win = sign_in.first_start(s, args)
    box = box_shown(s, first, win)
    # The box waits for the user; the application does not: it answers, and the page shows.
    check(s.display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "the application does not answer while the box is open")
    x, y = view_origin(s.display, win, app.INNER)
    app.wait_alive(s, first, "the page to show beside the box",
                   lambda: s.display.screenshot().pixel(x + BESIDE_BOX[0], y + BESIDE_BOX[1])
                   == PAGE_BACKGROUND, app.STEP_TIMEOUT)
    check(box in s.display.dialogs(first.pid), "the box closed by itself")
    s.screenshot("box.png")
    check(s.diagnostics("app-first") == [line],
          f"the first start wrote {s.diagnostics('app-first')}, expected [{line!r}]")
    dismiss(s, first, box)

    # Launched again while it runs: the running application takes over, with no second box.
    code = app.launch_again(s, args, name="app-again")
    check(code == 0, f"the second launch did not hand over and exit with 0 (status {code}); its "
                     f"output:\n{s.log_tail('app-again')}")
    sign_in.check_no_box(s, first, win)
    check(s.diagnostics("app-first") == [line],
          f"after the second launch the application wrote {s.diagnostics('app-first')}")
    sign_in.quit_app(s, first, win)

    second, got = sign_in.start_again(s, args)
    check(got == [], f"the first journal request after the restart carried cookies {got}: "
                     "website data was kept in a refused directory")
    box_shown(s, second, app.main_window(s, second))
    check(s.diagnostics("app-second") == [line],
          f"the start again wrote {s.diagnostics('app-second')}, expected [{line!r}]")
    check(not os.path.lexists(data), f"{data} was made below a refused directory")
    check(os.stat(above).st_mode & 0o7777 == 0o777, f"{above} was changed")
