"""An update installed with "Restart now", in the real application.

The stand-in offers a newer version whose package, signed with the build's test key, holds a
new build of the executable. "Restart now": the bundle holds the new build, the same process
now runs it (the restart replaces the program image), window "main" loads the journal
again, and the old image's web engine processes are gone: one set of processes, no zombies.
"""

import os

from harness.poll import check, wait_until

from cases import app, updates


def engine_processes(pid):
    """The names of `pid`'s live children, once it has some, and whether any is a zombie."""
    kids = updates.children(pid)
    return sorted(name for name, state in kids if state != "Z"), any(s == "Z" for _, s in kids)


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    package, new_digest = updates.new_release(bundle)
    updates.offer(s, args, package)

    proc, win = updates.launch_installed(s, program)
    before, _ = wait_until("the web engine's processes",
                           lambda: (lambda p: p if p[0] else None)(engine_processes(proc.pid)),
                           app.STEP_TIMEOUT)
    journal_loads = len(s.standin.requests("/journal"))

    updates.answer_offer(s, proc, win, "Restart now")

    wait_until("the process to run the new executable",
               lambda: updates.running_executable(proc.pid) == (new_digest, False),
               app.START_TIMEOUT)
    check(updates.digest(program) == new_digest, "the bundle does not hold the new executable")
    app.wait_request(s, proc, "/journal", app.START_TIMEOUT, count=journal_loads + 1)
    app.main_window(s, proc)
    s.screenshot("restarted.png")
    # The old image's processes end when their connection to it closes; the new image must
    # collect them. Until then they show as zombies beside the new set.
    wait_until(f"one set of processes ({before}), no zombies",
               lambda: engine_processes(proc.pid) == (before, False), app.STEP_TIMEOUT)
    check(proc.poll() is None, f"the application exited with {proc.returncode}")
    check(s.diagnostics("app") == [], f"diagnostic lines: {s.diagnostics('app')}")
    for directory in (os.path.dirname(bundle), s.env.get("TMPDIR", "/tmp")):
        left = [n for n in os.listdir(directory) if n.startswith("murravine-")]
        check(not left, f"staging left in {directory}: {left}")
