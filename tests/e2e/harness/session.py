"""What one test run has: private user directories, the display, the stand-in, the processes.

Used inside the session stage (see sandbox.py). As a context manager it stops everything it
started on the way out, newest first, also when the test fails, and leaves artifacts (logs,
the stand-in's request log, a screenshot) in the artifacts directory for a person to look at.
"""

import os
import sys
import time
import traceback

from . import pki, sandbox
from .display import Display
from .opener import OpenerRecorder
from .procs import Procs
from .standin import StandIn

# The environment every program under test gets, on top of the private directories below.
BASE_ENV = {
    "LANG": "C.UTF-8",
    # The window toolkit talks to the test's X server even where a Wayland session is around.
    "GDK_BACKEND": "x11",
    # Settings live in memory: nothing is written to a settings database.
    "GSETTINGS_BACKEND": "memory",
    # No accessibility bus is started for the test.
    "NO_AT_BRIDGE": "1",
}


class Session:
    def __init__(self, artifacts, wm=None, ping=None, name="run"):
        self.name = name
        self.work = sandbox.workdir()
        self.artifacts = os.path.abspath(artifacts)
        os.makedirs(self.artifacts, exist_ok=True)
        # What an earlier run left here would be mistaken for this run's.
        for entry in os.listdir(self.artifacts):
            if entry.endswith((".log", ".png", ".jsonl")):
                os.remove(os.path.join(self.artifacts, entry))
        self.wm_path = wm
        self.ping_path = ping
        self.procs = Procs(self.artifacts)
        self.pki = pki.paths(os.path.join(self.work, "pki"))
        self.display = None
        self.standin = None
        self.opener = None
        self.failed = False

        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.env.update(BASE_ENV)
        if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        dirs = sandbox.private_dirs(self.work)
        for path in dirs.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.env.update(dirs)

    # --- parts a test asks for ---------------------------------------------------------------

    def start_display(self):
        self.display = Display(self.procs, self.env).start()
        self.env["DISPLAY"] = self.display.env["DISPLAY"]
        if self.wm_path:
            self.display.start_wm(self.wm_path)
        return self.display

    def start_standin(self):
        self.standin = StandIn(self.pki.server_cert, self.pki.server_key,
                               os.path.join(self.artifacts, "requests.jsonl")).start()
        return self.standin

    def stop_standin(self):
        if self.standin:
            self.standin.stop()
            self.standin = None

    def install_opener_recorder(self):
        self.opener = OpenerRecorder(self.env["XDG_DATA_HOME"], self.env["XDG_CONFIG_HOME"],
                                     os.path.join(self.work, "opener"))
        return self.opener

    def launch(self, name, argv, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        return self.procs.start(name, argv, env)

    def screenshot(self, filename):
        if not self.display:
            return None
        path = os.path.join(self.artifacts, filename)
        try:
            return self.display.save_screenshot(path)
        except Exception as e:
            print(f"e2e: screenshot {filename} failed: {e}", file=sys.stderr)
            return None

    def diagnostics(self, name):
        """The application's diagnostic lines ("[desktop] ...") in the output of process `name`,
        in order."""
        try:
            with open(self.procs.log_path(name), errors="replace") as f:
                return [line.rstrip("\n") for line in f if line.startswith("[desktop] ")]
        except FileNotFoundError:
            return []

    def log_tail(self, name, lines=40):
        try:
            with open(self.procs.log_path(name), errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    # --- life ----------------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.failed = True
            shot = self.screenshot("failure.png")
            print(f"e2e {self.name}: FAILED: {exc}", file=sys.stderr)
            if not isinstance(exc, AssertionError):
                traceback.print_exception(exc_type, exc, tb)
            if shot:
                print(f"e2e {self.name}: screenshot at failure: {shot}", file=sys.stderr)
        else:
            self.screenshot("final.png")
        stuck = self.procs.stop_all()
        if stuck:
            print(f"e2e {self.name}: could not stop: {stuck}", file=sys.stderr)
        self.stop_standin()
        print(f"e2e {self.name}: artifacts in {self.artifacts}", file=sys.stderr)
        return False

    @staticmethod
    def now():
        return time.monotonic()
