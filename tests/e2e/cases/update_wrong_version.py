"""A package signed for another version than the one offered is refused.

The stand-in offers 9.9.9 with a package signed (with the build's test key) for 9.9.8:
"Restart now" ends in "Update failed", the bundle is unchanged and no staging is left.
"""

import os

from cases import app, updates

LINE = ("[desktop] update install failed: The update was signed for version 9.9.8 but the "
        "update endpoint announced version 9.9.9.")


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    before = updates.snapshot(bundle)
    package, _ = updates.new_release(bundle)
    updates.offer(s, args, package, signed_for="9.9.8")

    proc = s.launch("app", [program])
    app.wait_request(s, proc, "/__loaded")
    win = app.main_window(s, proc)
    updates.answer_offer(s, proc, win, "Restart now")
    updates.expect_failed_install(s, proc, win, LINE, bundle, before,
                                  (os.path.dirname(bundle), s.env.get("TMPDIR", "/tmp")))
