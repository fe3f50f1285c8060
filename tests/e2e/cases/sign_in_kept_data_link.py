"""The user keeps the data directory elsewhere, through a link of their own: the 30-day cookie
outlives Ctrl+Q and a new start, in the directory the link leads to, which is closed to
everyone else (mode 700); the link stays a link; no box and no line."""

import os

from harness.poll import check

from cases import app, sign_in


def run(s, args):
    s.start_display()
    sign_in.serve(s.start_standin())
    elsewhere = os.path.join(s.env["HOME"], "elsewhere", "murravine-data")
    os.makedirs(elsewhere)
    os.chmod(elsewhere, 0o755)
    link = sign_in.data_dir(s)
    os.symlink(elsewhere, link)

    first, win = sign_in.first_start(s, args)
    sign_in.check_no_box(s, first, win)
    sign_in.quit_app(s, first, win)

    second, got = sign_in.start_again(s, args)
    check(got == [sign_in.KEPT], f"the first journal request after the restart carried cookies "
                                 f"{got}, expected only {sign_in.KEPT!r}")
    sign_in.check_no_box(s, second, app.main_window(s, second))
    lines = s.diagnostics("app-first") + s.diagnostics("app-second")
    check(lines == [], f"diagnostic lines: {lines}")

    check(os.path.islink(link) and os.readlink(link) == elsewhere,
          f"{link} is no longer the user's link to {elsewhere}")
    sign_in.check_private_dir(elsewhere)
    check(os.path.isfile(os.path.join(elsewhere, "cookies.sqlite")),
          f"no cookie database in {elsewhere}")
