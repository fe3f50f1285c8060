"""A signed package whose bundle lacks the executable is refused before the swap.

Installed, it would leave an application that cannot start. "Restart now" ends in "Update
failed", the bundle is unchanged and no staging is left.
"""

import os

from harness import signing

from cases import app, updates

LINE = ("[desktop] update install failed: the update package holds no application to start: "
        "Contents/MacOS/murravine is missing")


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    before = updates.snapshot(bundle)
    updates.offer(s, args, signing.tree_archive(bundle, drop={updates.EXECUTABLE}))

    proc = s.launch("app", [program])
    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)
    updates.answer_offer(s, proc, win, "Restart now")
    updates.expect_failed_install(s, proc, win, LINE, bundle, before,
                                  (os.path.dirname(bundle), s.env.get("TMPDIR", "/tmp")))
