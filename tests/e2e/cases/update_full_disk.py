"""The disk fills up while an update is unpacked.

The bundle lies on a small file system of its own (a tmpfs mounted in the run's private
mount namespace) with room for less than a second copy of the application: the package is
unpacked beside the bundle (the temporary directory is on another file system) and the
disk fills up. "Restart now" ends in "Update failed", the bundle is unchanged byte for byte
and no staging is left.
"""

import os
import subprocess

from harness.poll import CaseFailure

from cases import updates

LINE = ("[desktop] update install failed: cannot write Murravine.app/Contents/MacOS/murravine "
        "of the update package: No space left on device")


def tree_size(root):
    total = 0
    for directory, _, files in os.walk(root):
        for name in files:
            total += os.lstat(os.path.join(directory, name)).st_size
    return total


def run(s, args):
    s.start_display()
    s.start_standin()
    disk = os.path.join(s.work, "disk")
    os.makedirs(disk)
    # Room for the bundle and a little more, not for the new executable beside it.
    size = tree_size(updates.bundle_of(args.app)) + 1024 * 1024
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "e2e-disk", disk],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        raise CaseFailure(f"cannot mount a small tmpfs: {mounted.stderr.strip()}")
    bundle, program = updates.installed_copy(s, args, parent=disk)
    package, _ = updates.new_release(bundle)
    updates.refused_with_restart_now(s, args, bundle, program, package, LINE)
