"""An update deferred with "Later", in the real application.

After "Later" the bundle is replaced while the application keeps running the old build, with
no box and no diagnostic line; the next start runs the new build.
"""

import os

from harness.poll import check, wait_until

from cases import app, updates


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    old_digest = updates.digest(program)
    package, new_digest = updates.new_release(bundle)
    updates.offer(s, args, package)

    proc, win = updates.launch_installed(s, program)
    updates.answer_offer(s, proc, win, "Later")

    staging = (os.path.dirname(bundle), s.env.get("TMPDIR", "/tmp"))
    wait_until("the new bundle in place and the staging gone",
               lambda: updates.digest(program) == new_digest and not any(
                   n.startswith("murravine-") for d in staging for n in os.listdir(d)),
               app.START_TIMEOUT)
    check(updates.running_executable(proc.pid) == (old_digest, True),
          "the running application is not the old build whose bundle was swapped away")
    check(s.display.dialogs(proc.pid) == {},
          f"boxes open after the install: {s.display.dialogs(proc.pid)}")
    check(s.diagnostics("app") == [], f"diagnostic lines: {s.diagnostics('app')}")
    check(s.display.ping(s.ping_path, win, app.STEP_TIMEOUT),
          "window \"main\" does not answer pings after the install")
    s.screenshot("installed.png")

    # The user quits; the next start runs the new build.
    s.procs.stop(proc)
    loads = len(s.standin.requests("/__loaded"))
    again = s.launch("app-again", [program])
    app.wait_request(s, again, "/__loaded", count=loads + 1)
    app.main_window(s, again)
    check(updates.running_executable(again.pid) == (new_digest, False),
          "the next start does not run the new build")
