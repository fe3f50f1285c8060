"""The first request of window "main" is GET https://www.murravine.app/journal with exactly the
application's user agent, and the page's own requests carry the same user agent."""

from harness.poll import check
from harness.standin import header

from cases import app


def run(s, args):
    s.start_display()
    standin = s.start_standin()
    proc = app.launch(s, args)

    journal = app.wait_request(s, proc, "/journal")[0]
    first = standin.requests()[0]
    check(first is journal, f"the first request was {first['method']} {first['path']}, "
                            "not GET /journal")
    check(journal["method"] == "GET", f"/journal was requested with {journal['method']}")
    check(journal["query"] == "", f"/journal was requested with a query: {journal['query']!r}")
    check(header(journal, "Host") == "www.murravine.app",
          f"/journal was requested from host {header(journal, 'Host')!r}")
    ua = header(journal, "User-Agent")
    check(ua == app.USER_AGENT,
          f"the user agent of GET /journal is {ua!r}, expected {app.USER_AGENT!r}")

    # The page ran and its own request carries the same user agent: the application's agent
    # replaces the engine's for everything the view loads.
    loaded = app.wait_request(s, proc, "/__loaded", timeout=app.STEP_TIMEOUT)[0]
    check(header(loaded, "User-Agent") == app.USER_AGENT,
          f"the page's own request has the user agent {header(loaded, 'User-Agent')!r}")
    check(len(standin.requests("/journal")) == 1,
          f"/journal was requested {len(standin.requests('/journal'))} times")
