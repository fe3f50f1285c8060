"""While the service has not answered the journal page, window "main" shows #09090b, not the
white of an empty web view: in the web view's area and in the title bar."""

from harness.display import hex_colour
from harness.poll import CaseFailure, check

from cases import app

# Fractions of the window's width and height where the web view lies: the title bar takes at
# most the top 100 of the window's 960 or so pixels.
XS = (0.02, 0.25, 0.5, 0.75, 0.98)
YS = (0.2, 0.45, 0.7, 0.97)
LIGHT = 128  # a channel above this is no dark background


class LightSeen(CaseFailure):
    """A light colour was on screen: final, no use waiting longer."""


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    standin.hold("/journal")
    proc = app.launch(s, args)

    journal = app.wait_request(s, proc, "/journal")[0]
    win = app.main_window(s, proc)
    g = app.wait_alive(s, proc, "window \"main\" to be viewable",
                       lambda: (lambda g: g if g and g["map_state"] == "IsViewable" else None)(
                           display.geometry(win)), app.STEP_TIMEOUT)
    points = [(g["x"] + int(g["width"] * fx), g["y"] + int(g["height"] * fy))
              for fy in YS for fx in XS]
    # The title bar, in its middle: the title text is hidden, so this is its background.
    title_bar = (g["x"] + g["width"] // 2, g["y"] + 10)

    seen = {}

    def dark_twice():
        shot = display.screenshot()
        colours = [shot.pixel(x, y) for x, y in points]
        light = [(p, c) for p, c in zip(points, colours) if max(c) > LIGHT]
        if light:
            s.display.save_screenshot(f"{s.artifacts}/light.png")
            raise LightSeen("the web view area shows a light colour before the page answered: "
                              + ", ".join(f"{hex_colour(c)} at {p}" for p, c in light[:5]))
        seen["colours"] = colours
        seen["title_bar"] = shot.pixel(*title_bar)
        seen["dark"] = seen.get("dark", 0) + 1 if all(
            c == app.WINDOW_BACKGROUND for c in colours) else 0
        return seen["dark"] >= 2

    try:
        app.wait_alive(s, proc, "the web view area to show #09090b", dark_twice,
                       app.STEP_TIMEOUT)
    except LightSeen:
        raise
    except CaseFailure as e:
        if "colours" in seen:
            raise CaseFailure(f"{e}; last seen: " + ", ".join(
                f"{hex_colour(c)} at {p}" for p, c in zip(points, seen["colours"])
                if c != app.WINDOW_BACKGROUND)) from None
        raise
    s.screenshot("held.png")
    check(seen["title_bar"] == app.WINDOW_BACKGROUND,
          f"the title bar shows {hex_colour(seen['title_bar'])} at {title_bar}, "
          "not the window background #09090b")
    # All of this happened before the service answered.
    check("status" not in journal, "the journal page was answered during the check")
