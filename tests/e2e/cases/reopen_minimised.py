"""Launching the application again, without links, while window "main" is minimised brings the
window back; the second process hands over and exits, and no second window or page appears."""

from harness.poll import check

from cases import app


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    proc = app.launch(s, args)
    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)

    display.minimise(win)
    app.wait_alive(s, proc, "window \"main\" to be minimised",
                   lambda: not display.is_viewable(win), app.STEP_TIMEOUT)
    check("_NET_WM_STATE_HIDDEN" in display.property(win, "_NET_WM_STATE"),
          "the minimised window is not marked hidden")
    # The answer to a ping comes after the application has seen the minimise.
    check(display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "the application does not answer pings while minimised")

    code = app.launch_again(s, args, name="app-second")
    check(code is not None,
          f"the second launch did not exit within {app.SECOND_EXIT_TIMEOUT} s; its output:\n"
          f"{s.log_tail('app-second')}")
    check(code == 0, f"the second launch exited with {code}; its output:\n"
                     f"{s.log_tail('app-second')}")

    app.wait_alive(s, proc, "window \"main\" to be shown again",
                   lambda: display.is_viewable(win), app.STEP_TIMEOUT)
    check("_NET_WM_STATE_HIDDEN" not in display.property(win, "_NET_WM_STATE"),
          "the restored window is still marked hidden")
    check("Normal" in display.property(win, "WM_STATE"), "the restored window is not Normal")
    check(display.find_windows(app.TITLE, visible_only=True) == [win],
          f"visible windows titled Murravine: {display.find_windows(app.TITLE, visible_only=True)}"
          f", expected only {win}")
    check(len(standin.requests("/journal")) == 1,
          f"the journal page was requested {len(standin.requests('/journal'))} times")
