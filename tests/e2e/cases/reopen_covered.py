"""Launching the application again, without links, while window "main" is on screen but covered
by another program's window brings window "main" to the front with the keyboard focus, as a
click on the application's icon does; the second process hands over and exits, and nothing is
loaded again."""

from harness.poll import check

from cases import app

# The journal page's background (harness/standin.py) and the covering window's fill
# (helpers/plain_window.c).
PAGE = (0xf4, 0xf1, 0xea)
COVER = (9, 9, 11)


def close(a, b, slack=6):
    return all(abs(x - y) <= slack for x, y in zip(a, b))


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    proc = app.launch(s, args)
    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)
    # Both windows are centred on the screen; the covering one is the smaller, so the screen's
    # centre shows whichever is in front.
    centre = (display.screenshot().width // 2, display.screenshot().height // 2)
    app.wait_alive(s, proc, "the journal page at the centre of the screen",
                   lambda: close(display.screenshot().pixel(*centre), PAGE), app.STEP_TIMEOUT)

    cover = s.launch("cover", [args.tools["plain_window"]])
    cover_win = display.wait_window("^Plain window$", app.STEP_TIMEOUT, pid=cover.pid)
    app.wait_alive(s, proc, "the other window to cover window \"main\" and take the focus",
                   lambda: display.focused() == cover_win and
                   close(display.screenshot().pixel(*centre), COVER), app.STEP_TIMEOUT)
    check(display.is_viewable(win) and
          "_NET_WM_STATE_HIDDEN" not in display.property(win, "_NET_WM_STATE"),
          "window \"main\" is not on screen while covered")
    s.screenshot("covered.png")

    code = app.launch_again(s, args, name="app-second")
    check(code == 0, f"the second launch did not exit with 0 within {app.SECOND_EXIT_TIMEOUT} s "
                     f"(status {code}); its output:\n{s.log_tail('app-second')}")

    app.wait_alive(s, proc, "window \"main\" in front of the other window, with the focus",
                   lambda: display.focused() == win and
                   close(display.screenshot().pixel(*centre), PAGE), app.STEP_TIMEOUT)
    check(display.find_windows(app.TITLE, visible_only=True) == [win],
          f"visible windows titled Murravine: {display.find_windows(app.TITLE, visible_only=True)}"
          f", expected only {win}")
    check(len(standin.requests("/journal")) == 1,
          f"the journal page was requested {len(standin.requests('/journal'))} times")
    check(cover.poll() is None, "the covering window's program ended")
