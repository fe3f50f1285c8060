"""After the menus of the menu bar close, the page shows again where they were: the web view's
area is repainted with the page, not left in the window's background colour #09090b.

The page is one bright colour, so every pixel of the view is known. The menus are opened from
the keyboard (F10, then Right through every menu) and closed with Escape, twice over.
"""

from harness.display import hex_colour
from harness.poll import CaseFailure, check
from harness.ui import close_menus, open_each_menu, view_origin

from cases import app

PAGE_COLOUR = (0x1e, 0xd7, 0x60)
MENUS = 5  # Murravine, Edit, View, Window, Help
ROUNDS = 2
STEP = 16  # pixels between the points checked in a menu's area

PAGE = f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Repaint</title>
<style>html,body{{margin:0;height:100%;background:{hex_colour(PAGE_COLOUR)}}}</style></head>
<body><script>
window.addEventListener('load', function () {{
  fetch('/__loaded?page=repaint&w=' + window.innerWidth + '&h=' + window.innerHeight,
        {{cache: 'no-store'}});
}});
</script></body></html>
"""


def points_in(area, view):
    """A grid of points inside both `area` and `view` (x, y, width, height), 2 pixels in from
    their common edges."""
    left, top = max(area[0], view[0]) + 2, max(area[1], view[1]) + 2
    right = min(area[0] + area[2], view[0] + view[2]) - 3
    bottom = min(area[1] + area[3], view[1] + view[3]) - 3
    xs = list(range(left, right, STEP)) + [right]
    ys = list(range(top, bottom, STEP)) + [bottom]
    return [(x, y) for y in ys for x in xs] if right >= left and bottom >= top else []


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    standin.route("/journal", body=PAGE)
    proc = app.launch(s, args)

    loaded = app.wait_alive(s, proc, "the page's load report",
                            lambda: standin.requests("/__loaded"), app.START_TIMEOUT)[0]
    inner = (int(loaded["params"]["w"][0]), int(loaded["params"]["h"][0]))
    win = app.main_window(s, proc)
    origin = view_origin(display, win, inner)
    view = (origin[0], origin[1], inner[0], inner[1])

    def wait_page_colour(points, what):
        seen = {}

        def all_page():
            shot = display.screenshot()
            seen["wrong"] = [(p, shot.pixel(*p)) for p in points
                             if shot.pixel(*p) != PAGE_COLOUR]
            return not seen["wrong"]
        try:
            app.wait_alive(s, proc, what, all_page, app.STEP_TIMEOUT)
        except CaseFailure as e:
            wrong = seen.get("wrong", [])
            raise CaseFailure(f"{e}; {len(wrong)} of {len(points)} points show another colour: "
                              + ", ".join(f"{hex_colour(c)} at {p}" for p, c in wrong[:8])
                              ) from None

    # The whole view, before any menu opened: the page is on screen.
    whole = [(view[0] + int(view[2] * fx), view[1] + int(view[3] * fy))
             for fy in (0.02, 0.25, 0.5, 0.75, 0.98) for fx in (0.02, 0.25, 0.5, 0.75, 0.98)]
    wait_page_colour(whole, f"the page's colour {hex_colour(PAGE_COLOUR)} in the web view")

    for round_ in range(1, ROUNDS + 1):
        areas = open_each_menu(display, proc.pid, win, MENUS)
        close_menus(display, proc.pid, win)
        points = [p for area in areas for p in points_in(area, view)]
        # Each menu hangs from the title bar down over the view; if none covered any of it,
        # this case would check nothing.
        check(len(areas) == MENUS and points,
              f"round {round_}: menus at {areas} do not cover the web view at {view}")
        wait_page_colour(points, f"round {round_}: the page's colour where the menus were "
                                 f"({len(points)} points in {areas})")
