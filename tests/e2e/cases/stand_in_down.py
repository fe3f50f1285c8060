"""With nothing listening on the service's address, the application still reaches its event
loop and shows window "main" at its size; its event loop keeps answering."""

from harness.poll import check
from harness.standin import port_open, tcp_counters

from cases import app


def run(s, args):
    display = s.start_display()
    check(not port_open(), "something listens on 127.0.0.1:443; the service must be down")
    refused_before = tcp_counters()["AttemptFails"]
    proc = app.launch(s, args)

    win = app.main_window(s, proc)
    g = app.wait_alive(s, proc, "window \"main\" to be viewable at its size",
                       lambda: (lambda g: g if g and g["map_state"] == "IsViewable"
                                and g["width"] >= app.INNER[0] else None)(display.geometry(win)),
                       app.STEP_TIMEOUT)
    check(g["width"] - app.INNER[0] <= app.MAX_FRAME_W and
          0 <= g["height"] - app.INNER[1] <= app.MAX_FRAME_H,
          f"window \"main\" is {g['width']}x{g['height']}, expected 1280 x 860 and its "
          "decorations")
    check(display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "window \"main\" does not answer the window manager's ping: its event loop is not "
          "running")

    # The application did try the service and was refused (nothing else in this network
    # namespace connects over TCP), and its event loop still runs after that.
    app.wait_alive(s, proc, "a refused connection to the service",
                   lambda: tcp_counters()["AttemptFails"] > refused_before, app.STEP_TIMEOUT)
    check(display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "window \"main\" stopped answering pings after the failed load")
    s.screenshot("down.png")
    check(proc.poll() is None, f"the application exited with {proc.returncode}")
    check(display.find_windows(app.TITLE, pid=proc.pid, visible_only=True) == [win],
          "window \"main\" is no longer the one visible window of the application")
