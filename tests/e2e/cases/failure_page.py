"""A page that cannot load says so, readably. With the service down at start, window "main"
shows the application's own page in its colours: light text on #09090b, whose contrast is
measured on a screenshot. Reload (Ctrl+R) while the service is still down tries the same address
again and shows the page again, not an empty window. With the service up, a click on
"Try again" loads the journal page."""

from harness.poll import check
from harness.standin import port_open, tcp_counters
from harness.ui import view_origin

from cases import app

# WCAG's "enhanced" level for body text.
MIN_CONTRAST = 7.0
# Glyph pixels at that contrast: a few lines of text, not a stray pixel.
MIN_TEXT_PIXELS = 400
# The "Try again" button's fill.
BUTTON = (0xe4, 0xe4, 0xe7)


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


class View:
    def __init__(self, display, win):
        self.display = display
        self.x, self.y = view_origin(display, win, app.INNER)

    def pixels(self):
        shot = self.display.screenshot()
        data = shot.region_pixels(self.x, self.y, app.INNER[0], app.INNER[1])
        return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]

    def measure(self):
        """(background, text colour, contrast, pixels at MIN_CONTRAST or more) of the view."""
        pixels = self.pixels()
        counts = {}
        for p in pixels:
            counts[p] = counts.get(p, 0) + 1
        background = max(counts, key=counts.get)
        text = max(counts, key=lambda p: contrast(p, background))
        strong = sum(n for p, n in counts.items() if contrast(p, background) >= MIN_CONTRAST)
        return background, text, contrast(text, background), strong

    def readable(self):
        background, _, ratio, strong = self.measure()
        return (all(abs(a - b) <= 2 for a, b in zip(background, app.WINDOW_BACKGROUND))
                and ratio >= MIN_CONTRAST and strong >= MIN_TEXT_PIXELS)

    def button_centre(self):
        """The centre of the "Try again" button on the screen, or None."""
        shot = self.display.screenshot()
        rows = []
        for yy in range(app.INNER[1]):
            xs = [xx for xx in range(0, app.INNER[0], 2)
                  if shot.pixel(self.x + xx, self.y + yy) == BUTTON]
            if len(xs) >= 20:
                rows.append((yy, min(xs), max(xs)))
        if not rows:
            return None
        top, bottom = rows[0][0], rows[-1][0]
        left, right = min(r[1] for r in rows), max(r[2] for r in rows)
        return self.x + (left + right) // 2, self.y + (top + bottom) // 2


def run(s, args):
    display = s.start_display()
    check(not port_open(), "something listens on 127.0.0.1:443; the service must be down")
    refused = tcp_counters()["AttemptFails"]
    proc = app.launch(s, args)
    win = app.main_window(s, proc)
    view = View(display, win)

    def wait(what, condition, timeout=app.STEP_TIMEOUT):
        return app.wait_alive(s, proc, what, condition, timeout)

    def refused_more():
        nonlocal refused
        wait("a refused connection to the service",
             lambda: tcp_counters()["AttemptFails"] > refused)
        refused = tcp_counters()["AttemptFails"]

    refused_more()
    try:
        wait("a readable failure page", view.readable, app.START_TIMEOUT)
    except AssertionError:
        background, text, ratio, strong = view.measure()
        raise AssertionError(f"the view shows background {background}, its most contrasting "
                             f"colour {text} at {ratio:.2f}:1 ({strong} pixels at "
                             f"{MIN_CONTRAST}:1 or more): not readable light text on #09090b")
    background, text, ratio, strong = view.measure()
    print(f"e2e failure_page: text {text} on {background}: contrast {ratio:.2f}:1, "
          f"{strong} pixels at {MIN_CONTRAST}:1 or more")
    s.screenshot("failure_page.png")
    check(display.ping(s.ping_path, win, app.STEP_TIMEOUT), "the application does not answer")

    # Reload while still down: the same address is tried again, and the page is shown again.
    display.focus(win)
    display.keys("ctrl+r")
    refused_more()
    wait("the failure page after Reload", view.readable)
    s.screenshot("after_reload_down.png")

    # The service is back: "Try again" loads the address that failed.
    standin = s.start_standin()
    centre = wait("the \"Try again\" button on screen", view.button_centre)
    display.click(*centre)
    wait("the journal page after \"Try again\"", lambda: standin.requests("/__loaded"))
    check(len(standin.requests("/journal")) == 1,
          f"the journal page was requested {len(standin.requests('/journal'))} times")
    wait("the journal page on screen", lambda: not view.readable())

    check(proc.poll() is None, f"the application exited with {proc.returncode}")
