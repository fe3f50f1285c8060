"""A recorder for what the application hands to the system opener.

A desktop entry in the run's private XDG_DATA_HOME/applications, made the default handler for
https, http and mailto links by a mimeapps.list in the private XDG_CONFIG_HOME. Its command
appends the link it is given (%u) as one line to a file, so a test reads the exact text that
the desktop received. The user's real defaults are never touched: both directories belong to
the run.
"""

import os
import stat

from .poll import wait_until

DESKTOP_ID = "murravine-e2e-opener.desktop"
SCHEMES = ("https", "http", "mailto")


class OpenerRecorder:
    def __init__(self, data_home, config_home, bin_dir):
        self.record_path = os.path.join(bin_dir, "opened-links.txt")
        script = os.path.join(bin_dir, "record-opened-link")
        os.makedirs(bin_dir, exist_ok=True)
        with open(script, "w") as f:
            f.write("#!/bin/sh\n")
            f.write("# Appends the link given by the desktop as one line.\n")
            f.write(f"printf '%s\\n' \"$1\" >> '{self.record_path}'\n")
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

        apps = os.path.join(data_home, "applications")
        os.makedirs(apps, exist_ok=True)
        mime = "".join(f"x-scheme-handler/{s};" for s in SCHEMES)
        with open(os.path.join(apps, DESKTOP_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opened-link recorder\n"
                    f"Exec={script} %u\nMimeType={mime}\nNoDisplay=true\n")
        os.makedirs(config_home, exist_ok=True)
        with open(os.path.join(config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in SCHEMES:
                f.write(f"x-scheme-handler/{s}={DESKTOP_ID}\n")

    def opened(self):
        """The links received so far, in order."""
        try:
            with open(self.record_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, count, timeout):
        return wait_until(f"{count} link(s) at the system opener",
                          lambda: (lambda got: got if len(got) >= count else None)(self.opened()),
                          timeout)
