"""Using the application as a person does: its menu bar from the keyboard, and clicks at places
of the page that the stand-in's pages lay out (see pages.py).

The menu bar lies in the window's title bar. It is reached the way the desktop offers to anyone
without a mouse: F10 opens the first menu, Right moves to the next menu, Down selects the next
item, Return activates it. Each open menu is a window of its own, so every step waits until the
menu it opened is on screen before the next key is pressed.
"""

from .poll import CaseFailure, wait_until


def _popups(display, pid, main_window):
    """The visible windows of `pid` besides `main_window`: the open menu, when one is."""
    return [w for w in display.find_windows(pid=pid, visible_only=True) if w != main_window]


def choose_menu_item(display, pid, main_window, menu, item, timeout=10):
    """Activates item number `item` (0-based, separators and hidden items not counted) of menu
    number `menu` (0-based, from the left) of the menu bar of `main_window`."""
    display.focus(main_window, timeout)
    if _popups(display, pid, main_window):
        raise CaseFailure(f"another window of the application is open: "
                          f"{_popups(display, pid, main_window)}")
    display.keys("F10")
    shown = wait_until("F10 to open the first menu",
                       lambda: _popups(display, pid, main_window), timeout)
    for step in range(menu):
        before = set(shown)
        display.keys("Right")
        shown = wait_until(f"Right to open menu {step + 2}",
                           lambda: (lambda now: now if now and not set(now) & before else None)(
                               _popups(display, pid, main_window)), timeout)
    display.keys(*(["Down"] * (item + 1)), "Return")
    wait_until("the menu to close", lambda: not set(_popups(display, pid, main_window)) & set(shown),
               timeout)


def view_origin(display, window, inner):
    """The screen position of the web view's top-left corner in `window`.

    `inner` is the view's size as the page measured it. The view fills the window below the
    title bar, inside a frame of the same width on the left, right and bottom."""
    g = display.geometry(window)
    frame = (g["width"] - inner[0]) // 2
    return g["x"] + frame, g["y"] + g["height"] - frame - inner[1]


def open_each_menu(display, pid, main_window, count, timeout=10):
    """Opens menus 0 .. `count` - 1 of the menu bar of `main_window` in turn (F10, then Right)
    and returns where each one's window lay on the screen while it was open, as
    (x, y, width, height). The last menu is left open."""
    display.focus(main_window, timeout)
    if _popups(display, pid, main_window):
        raise CaseFailure(f"another window of the application is open: "
                          f"{_popups(display, pid, main_window)}")
    areas = []
    shown = ()
    for step in range(count):
        before = set(shown)
        display.keys("F10" if step == 0 else "Right")
        shown = wait_until(f"menu {step + 1} to open",
                           lambda: (lambda now: now if now and not set(now) & before else None)(
                               _popups(display, pid, main_window)), timeout)
        for window in shown:
            g = wait_until(f"the geometry of menu {step + 1}",
                           lambda: (lambda g: g if g and g["map_state"] == "IsViewable"
                                    else None)(display.geometry(window)), timeout)
            areas.append((g["x"], g["y"], g["width"], g["height"]))
    return areas


def close_menus(display, pid, main_window, timeout=10):
    """Escape until no menu of `main_window` is open, then Escape once more, which leaves the
    menu bar itself as a person does."""
    display.keys("Escape")
    wait_until("the menus to close", lambda: not _popups(display, pid, main_window), timeout)
    display.keys("Escape")
