"""Window "main" opens centred with a web view of 1280 x 860 (as the page itself measures it,
at device pixel ratio 1), cannot be made smaller than 900 x 600, and can be resized."""

from harness.display import SCREEN_H, SCREEN_W
from harness.poll import CaseFailure, check

from cases import app


def wait_last_report(s, proc, size, since, too_small=None):
    """Waits until the page's latest report (after index `since`) is `size`.

    Fails at once when a report is smaller than `too_small`."""
    def probe():
        got = app.reports(s)[since:]
        if too_small:
            for event, w, h, _ in got:
                if w < too_small[0] or h < too_small[1]:
                    raise CaseFailure(f"the page reported an inner size of {w}x{h} ({event}), "
                                      f"below the minimum {too_small[0]}x{too_small[1]}")
        return got and got[-1][1:3] == size
    try:
        app.wait_alive(s, proc, f"the page to report an inner size of {size[0]}x{size[1]}",
                       probe, app.STEP_TIMEOUT)
    except CaseFailure as e:
        raise CaseFailure(f"{e}; reports since the resize: {app.reports(s)[since:]}") from None


def run(s, args):
    display = s.start_display()
    s.start_standin()
    proc = app.launch(s, args)

    load = app.wait_alive(s, proc, "the page's load report",
                          lambda: app.reports(s, "load"), app.START_TIMEOUT)[0]
    _, w, h, dpr = load
    check(dpr == 1.0, f"device pixel ratio {dpr}: sizes would not be logical points")
    check((w, h) == app.INNER, f"the web view's inner size is {w}x{h}, expected 1280x860")

    win = app.main_window(s, proc)
    g = display.geometry(win)
    # The X window holds the view and the toolkit's decorations: the title bar, and a frame
    # where no compositor draws shadows. Those are measured once, then held fixed.
    extra_w, extra_h = g["width"] - app.INNER[0], g["height"] - app.INNER[1]
    check(0 <= extra_w <= app.MAX_FRAME_W and 0 <= extra_h <= app.MAX_FRAME_H,
          f"the window is {g['width']}x{g['height']} around a view of 1280x860")
    cx, cy = (SCREEN_W - g["width"]) // 2, (SCREEN_H - g["height"]) // 2
    check(abs(g["x"] - cx) <= 1 and abs(g["y"] - cy) <= 1,
          f"the window is at {g['x']},{g['y']}; centred on the screen is {cx},{cy}")

    # Too small: the window manager applies the window's minimum size, as on any desktop.
    since = len(app.reports(s))
    display.resize(win, 300, 200)
    wait_last_report(s, proc, app.MINIMUM, since, too_small=app.MINIMUM)
    g = display.geometry(win)
    check((g["width"], g["height"]) == (app.MINIMUM[0] + extra_w, app.MINIMUM[1] + extra_h),
          f"at the minimum the window is {g['width']}x{g['height']}")

    # Resizable: a size between the minimum and the start size is taken as asked.
    since = len(app.reports(s))
    display.resize(win, 1100 + extra_w, 700 + extra_h)
    wait_last_report(s, proc, (1100, 700), since)
