"""A package signed for another version than the one offered is refused.

The stand-in offers 9.9.9 with a package signed (with the build's test key) for 9.9.8:
"Restart now" ends in "Update failed", the bundle is unchanged and no staging is left.
"""

from cases import updates

LINE = ("[desktop] update install failed: The update was signed for version 9.9.8 but the "
        "update endpoint announced version 9.9.9.")


def run(s, args):
    s.start_display()
    s.start_standin()
    bundle, program = updates.installed_copy(s, args)
    package, _ = updates.new_release(bundle)
    updates.refused_with_restart_now(s, args, bundle, program, package, LINE, signed_for="9.9.8")
