"""Links in the journal page, clicked as a person clicks them.

Links that leave the service (a site elsewhere, a checkout page of the payment provider, a plain
http page, a mail address) go to the desktop's default handler with their exact text and the
window stays on the journal page; a link of a scheme that is not handed to the desktop (smb:)
is refused with its diagnostic line; a file: link and a link of the application's own scheme
go nowhere. A link that asks for a new window for a page of the service loads that page in
the one window, and no second window appears. A page of one of the payment provider's allowed
hosts (js.payvela.io) loads in place.
"""

from harness import pages
from harness.poll import check
from harness.standin import header
from harness.ui import view_origin

from cases import app

OUTSIDE = "https://elsewhere.example/page"
CHECKOUT = "https://checkout.payvela.io/c/1"
PLAIN_HTTP = "http://elsewhere.example/plain"
MAIL = "mailto:help@murravine.app?subject=Hello"
SMB = "smb://server/share"
FILE = "file:///etc/hostname"
OWN_SCHEME = "murravine://auth-callback?code=fromthepage"
OTHER = "https://www.murravine.app/journal/other"
ALLOWED = "https://js.payvela.io/x"

SMB_LINE = f'[desktop] not opening {SMB} externally: the scheme "smb" is not opened from pages'

JOURNAL_BANDS = (
    ("outside", OUTSIDE, None),
    ("checkout", CHECKOUT, None),
    ("http", PLAIN_HTTP, None),
    ("mail", MAIL, None),
    ("smb", SMB, None),
    ("file", FILE, None),
    ("own", OWN_SCHEME, None),
    ("still", None, None),
    ("blank", OTHER, "_blank"),
)
OTHER_BANDS = (("allowed", ALLOWED, None),)


def run(s, args):
    display = s.start_display()
    standin = s.start_standin()
    opener = s.install_opener_recorder()
    pages.serve(standin, "/journal", "journal", JOURNAL_BANDS)
    pages.serve(standin, "/journal/other", "other", OTHER_BANDS)
    pages.serve(standin, "/x", "allowed")
    proc = app.launch(s, args)

    def alive():
        app.wait_alive(s, proc, "nothing", lambda: True, 0)

    def wait(what, condition):
        return app.wait_alive(s, proc, what, condition, app.STEP_TIMEOUT)

    journal = app.wait_alive(s, proc, "the journal page to load",
                             lambda: pages.loads(standin, "journal"), app.START_TIMEOUT)[0]
    win = app.main_window(s, proc)
    origin = view_origin(display, win, (int(journal["w"]), int(journal["h"])))

    def click(element, load=journal, bands=JOURNAL_BANDS):
        pages.click_band(display, standin, origin, bands, element, load, app.STEP_TIMEOUT,
                         alive)

    def opened(expected):
        got = wait(f"{len(expected)} link(s) at the desktop's handler",
                   lambda: (lambda got: got if len(got) >= len(expected) else None)(
                       opener.opened()))
        check(got == expected, f"the desktop's handler received {got}, expected {expected}")

    # Outside the service: to the desktop, exactly as written, one after another.
    click("outside")
    opened([OUTSIDE])
    click("checkout")
    opened([OUTSIDE, CHECKOUT])
    click("http")
    opened([OUTSIDE, CHECKOUT, PLAIN_HTTP])
    click("mail")
    opened([OUTSIDE, CHECKOUT, PLAIN_HTTP, MAIL])

    # A scheme that pages may not hand to the desktop.
    click("smb")
    wait("the diagnostic line for the smb: link", lambda: SMB_LINE in s.diagnostics("app"))
    click("file")
    click("own")

    # The journal page is still the document that loaded first: its button answers with the id
    # of that load, and nothing was loaded in its place.
    click("still")
    still = wait("the journal page's \"still here\" report",
                 lambda: pages.reports(standin, "/__still", "journal"))
    check([r["id"] for r in still] == [journal["id"]],
          f"the \"still here\" report came from load {still[0]['id']}, not from the first load "
          f"{journal['id']}: the journal page was replaced")
    check(len(standin.requests("/journal")) == 1 and len(pages.loads(standin)) == 1,
          f"pages loaded meanwhile: {[(r['path'], r['query']) for r in standin.requests()]}")
    check(not standin.requests("/auth/callback"),
          "a link of the application's own scheme inside the page loaded the sign-in callback")
    check(opener.opened() == [OUTSIDE, CHECKOUT, PLAIN_HTTP, MAIL],
          f"the desktop's handler received {opener.opened()}")
    lines = s.diagnostics("app")
    # The engine itself refuses a file: link from an https page; if it ever passes one on, the
    # application must refuse it as it refuses smb:.
    file_line = f'[desktop] not opening {FILE} externally: the scheme "file" is not opened from pages'
    unexpected = [line for line in lines if line not in (SMB_LINE, file_line)]
    check(lines.count(SMB_LINE) == 1 and not unexpected,
          f"diagnostic lines: {lines}; expected only: {SMB_LINE!r}")

    # A new window asked for a page of the service: the page loads in the one window.
    click("blank")
    other = wait("the page of the link with a new-window target to load",
                 lambda: pages.loads(standin, "other"))[0]
    check(other["opener"] == "0" and other["history"] == "2",
          f"the page asked for in a new window loaded with opener={other['opener']} and "
          f"history length {other['history']}: not in place of the journal page in window "
          "\"main\"")
    windows = display.find_windows(pid=proc.pid, visible_only=True)
    check(windows == [win], f"visible windows of the application: {windows}, expected only "
                            f"window \"main\" ({win})")
    check(display.find_windows(app.TITLE, visible_only=True) == [win],
          "more than one visible window is titled Murravine")
    check(len(opener.opened()) == 4,
          f"the desktop's handler received {opener.opened()[4:]} for the service's page")

    # An allowed host of the payment provider loads in place.
    click("allowed", other, OTHER_BANDS)
    allowed = wait("the allowed host's page to load", lambda: pages.loads(standin, "allowed"))[0]
    requested = standin.requests("/x")
    check(len(requested) == 1 and header(requested[0], "Host") == "js.payvela.io",
          f"requests for /x: {[header(r, 'Host') for r in requested]}; expected one from host "
          "js.payvela.io")
    check(allowed["history"] == "3", f"the allowed host's page has a history of length "
                                     f"{allowed['history']}, expected 3: not loaded in place")
    check(len(opener.opened()) == 4,
          f"the desktop's handler received {opener.opened()[4:]} for an allowed host")
    check(proc.poll() is None, f"the application exited with {proc.returncode}")
