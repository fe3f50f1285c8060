"""A signed package whose bundle lacks the executable is refused before the swap.

Installed, it would leave an application that cannot start. "Restart now" ends in "Update
failed", the bundle is unchanged and no staging is left.
"""

from harness import signing

from cases import updates

LINE = ("[desktop] update install failed: the update package holds no application to start: "
        "Contents/MacOS/murravine is missing")


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    package = signing.tree_archive(bundle, drop={updates.EXECUTABLE})
    updates.refused_with_restart_now(s, args, bundle, program, package, LINE)
