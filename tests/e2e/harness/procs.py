"""The processes a test starts, each stopped by its own id at the end, also on failure.

Every process starts in a process group of its own (its id is the group's id), so stopping it
also stops what it started itself (WebKit's web and network processes, a launcher's child)
without ever matching processes by name.
"""

import os
import signal
import subprocess
import time


class Procs:
    def __init__(self, logdir):
        self.logdir = logdir
        self._started = []  # (name, Popen)

    def start(self, name, argv, env, pass_fds=(), stdout=None):
        """Starts argv; its output goes to <logdir>/<name>.log unless `stdout` is given."""
        log = None
        if stdout is None:
            log = open(os.path.join(self.logdir, f"{name}.log"), "ab")
            stdout = log
        try:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.STDOUT if log else None,
                                    pass_fds=pass_fds, start_new_session=True)
        finally:
            if log:
                log.close()
        proc.started_at = time.monotonic()
        proc.name = name
        self._started.append((name, proc))
        return proc

    def log_path(self, name):
        return os.path.join(self.logdir, f"{name}.log")

    @staticmethod
    def _signal_group(pgid, sig):
        try:
            os.killpg(pgid, sig)
            return True
        except (ProcessLookupError, PermissionError):
            return False

    def stop(self, proc, grace=5.0):
        """SIGTERM to the process's group, SIGKILL after `grace` seconds; reaps the process."""
        self._started = [(n, p) for n, p in self._started if p is not proc]
        pgid = proc.pid
        self._signal_group(pgid, signal.SIGTERM)
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            self._signal_group(pgid, signal.SIGKILL)
            proc.wait(timeout=grace)
        # Members of the group that outlived their leader (the group id stays reserved while
        # any member lives).
        deadline = time.monotonic() + grace
        while self._signal_group(pgid, 0) and time.monotonic() < deadline:
            self._signal_group(pgid, signal.SIGTERM)
            time.sleep(0.05)
        self._signal_group(pgid, signal.SIGKILL)

    def stop_all(self):
        """Stops everything started, newest first; returns the names that needed SIGKILL."""
        errors = []
        while self._started:
            name, proc = self._started[-1]
            try:
                self.stop(proc)
            except Exception as e:  # keep stopping the others
                errors.append(f"{name} (pid {proc.pid}): {e}")
        return errors
