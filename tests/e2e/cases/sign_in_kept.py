"""A sign-in outlives the application: the service sets a cookie with a lifetime of 30 days on
the journal page; the user quits with Ctrl+Q and starts the application again (same user, same
home); the first request for the journal page carries that cookie. A session cookie set beside
it ends with the application. The website data lies under the user's data and cache
directories, in directories named by the identifier that only the user may enter, and the
HTTP cache there serves the page's stylesheet after the restart without asking the service."""

import os

from harness.poll import check

from cases import app, sign_in


def run(s, args):
    s.start_display()
    standin = s.start_standin()
    sign_in.serve(standin)

    first, win = sign_in.first_start(s, args)
    sign_in.check_no_box(s, first, win)
    # The engine writes its cache entries on its own schedule; the stylesheet must be on disk
    # before the quit for the restart to find it.
    app.wait_alive(s, first, "the stylesheet in the HTTP cache on disk",
                   lambda: sign_in.cache_records(sign_in.cache_dir(s)), app.STEP_TIMEOUT)
    sign_in.quit_app(s, first, win)

    second, got = sign_in.start_again(s, args)
    check(got == [sign_in.KEPT], f"the first journal request after the restart carried cookies "
                                 f"{got}, expected only {sign_in.KEPT!r}")
    fetched = len(standin.requests(sign_in.STYLESHEET))
    check(fetched == 1, f"the stylesheet was fetched {fetched} times: the HTTP cache did not "
                        "keep it across the restart")
    check(s.diagnostics("app-first") == [] and s.diagnostics("app-second") == [],
          f"diagnostic lines: {s.diagnostics('app-first') + s.diagnostics('app-second')}")

    for path in (sign_in.data_dir(s), sign_in.cache_dir(s)):
        check(not os.path.islink(path), f"{path} is a link")
        sign_in.check_private_dir(path)
