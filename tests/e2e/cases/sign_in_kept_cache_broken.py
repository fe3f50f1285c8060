"""A cache directory that cannot be used costs the HTTP cache, not the sign-in: with a file in
the place of the cache directory, the 30-day cookie still outlives Ctrl+Q and a new start, no
box is shown, and each start writes one line that names the file and what to do about it. The
stylesheet the page loads is fetched from the service again after the restart (nothing was
cached on disk), and the file is left as it was."""

import os

from harness.poll import check

from cases import app, sign_in

IN_THE_WAY = b"a file where the cache directory belongs\n"


def run(s, args):
    s.start_display()
    standin = s.start_standin()
    sign_in.serve(standin)
    cache = sign_in.cache_dir(s)
    with open(cache, "wb") as f:
        f.write(IN_THE_WAY)
    line = (f"[desktop] the web engine's disk cache is off: {cache} is a file, not a directory: "
            "move it away or remove it")

    first, win = sign_in.first_start(s, args)
    sign_in.check_no_box(s, first, win)
    check(s.diagnostics("app-first") == [line],
          f"the first start wrote {s.diagnostics('app-first')}, expected [{line!r}]")
    sign_in.quit_app(s, first, win)

    second, got = sign_in.start_again(s, args)
    check(got == [sign_in.KEPT], f"the first journal request after the restart carried cookies "
                                 f"{got}, expected only {sign_in.KEPT!r}")
    sign_in.check_no_box(s, second, app.main_window(s, second))
    check(s.diagnostics("app-second") == [line],
          f"the start again wrote {s.diagnostics('app-second')}, expected [{line!r}]")
    fetched = len(standin.requests(sign_in.STYLESHEET))
    check(fetched == 2, f"the stylesheet was fetched {fetched} times in two starts: the HTTP "
                        "cache was not off")

    with open(cache, "rb") as f:
        check(f.read() == IN_THE_WAY, f"{cache} was changed")
    data = sign_in.data_dir(s)
    sign_in.check_private_dir(data)
    check(os.path.isfile(os.path.join(data, "cookies.sqlite")), f"no cookie database in {data}")
    records = sign_in.cache_records(os.path.join(data, "cache"))
    check(not records, f"the HTTP cache stored answers with the cache off: {records}")
