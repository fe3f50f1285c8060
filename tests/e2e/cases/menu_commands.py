"""The commands of the menu bar, from the keyboard and from the menus themselves.

Ctrl+R reloads the page; Ctrl+Shift+H, after the user went elsewhere in the service, loads the
journal page again; View > Reload reloads too; Help > Murravine Support hands the support page to
the desktop's default handler and loads nothing in the window.
"""

from harness import pages
from harness.poll import check
from harness.ui import choose_menu_item, view_origin

from cases import app

SUPPORT = "https://www.murravine.app/support"
JOURNAL_BANDS = (("other", "https://www.murravine.app/journal/other", None),)

# Menus of the menu bar from the left, and items in them, as this desktop shows them.
VIEW_MENU, RELOAD_ITEM = 2, 0
HELP_MENU, SUPPORT_ITEM = 4, 0


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    opener = s.install_opener_recorder()
    pages.serve(standin, "/journal", "journal", JOURNAL_BANDS)
    pages.serve(standin, "/journal/other", "other")
    proc = app.launch(s, args)

    def wait(what, condition, timeout=app.STEP_TIMEOUT):
        return app.wait_alive(s, proc, what, condition, timeout)

    def journal_loads(count, what):
        got = wait(what, lambda: (lambda got: got if len(got) >= count else None)(
            pages.loads(standin, "journal")))
        check(len(got) == count and len(standin.requests("/journal")) == count,
              f"after {what}: {len(got)} loads of the journal page and "
              f"{len(standin.requests('/journal'))} requests for it, expected {count}")
        return got[-1]

    first = wait("the journal page to load", lambda: pages.loads(standin, "journal"),
                 app.START_TIMEOUT)[0]
    win = app.main_window(s, proc)
    origin = view_origin(display, win, (int(first["w"]), int(first["h"])))

    # Ctrl+R: the same page again, as a new document, in the same history entry.
    display.focus(win)
    display.keys("ctrl+r")
    reloaded = journal_loads(2, "Ctrl+R")
    check(reloaded["id"] != first["id"] and reloaded["history"] == "1",
          f"after Ctrl+R the journal page reports history length {reloaded['history']}: "
          "not a reload")

    # Somewhere else in the service, then Ctrl+Shift+H: the journal page.
    pages.click_band(display, standin, origin, JOURNAL_BANDS, "other", reloaded,
                     app.STEP_TIMEOUT)
    wait("the other page to load", lambda: pages.loads(standin, "other"))
    display.focus(win)
    display.keys("ctrl+shift+h")
    home = journal_loads(3, "Ctrl+Shift+H")
    check(home["history"] == "3",
          f"after Ctrl+Shift+H the journal page has history length {home['history']}, "
          "expected 3 (journal, other, journal)")

    # The same command from its menu.
    choose_menu_item(display, proc.pid, win, VIEW_MENU, RELOAD_ITEM)
    journal_loads(4, "View > Reload")

    # Help > Murravine Support: to the desktop, not into the window.
    choose_menu_item(display, proc.pid, win, HELP_MENU, SUPPORT_ITEM)
    got = wait("the support page at the desktop's handler", opener.opened)
    check(got == [SUPPORT], f"the desktop's handler received {got}, expected [{SUPPORT!r}]")
    check(not standin.requests("/support"), "the support page was loaded in the window")
    check(len(pages.loads(standin)) == 5,
          f"pages loaded: {[(r['page'], r['id']) for r in pages.loads(standin)]}; the support "
          "command loaded something in the window")
    check(s.diagnostics("app") == [], f"diagnostic lines: {s.diagnostics('app')}")
