"""What the application cases share: the expected values and waits that fail fast when the
application has exited."""

from harness.poll import CaseFailure, wait_until

USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) MurravineDesktop/0.1.2")
TITLE = "^Murravine$"
INNER = (1280, 860)
MINIMUM = (900, 600)
WINDOW_BACKGROUND = (9, 9, 11)
# What the toolkit's decorations may add around the web view: a frame on each side, and a
# title bar (with the menu) above it.
MAX_FRAME_W = 60
MAX_FRAME_H = 160

# A cold start of the web engine on a busy two-core machine takes a few seconds; these are
# deadlines, not waits: every case returns as soon as what it waits for is there.
START_TIMEOUT = 45
STEP_TIMEOUT = 15
# A second launch hands over to the running application and exits.
SECOND_EXIT_TIMEOUT = 20


def launch(s, args, name="app"):
    return s.launch(name, [args.app])


def exit_status(proc, timeout):
    """The exit status of `proc` once it has ended, or None when it is still running after
    `timeout` seconds."""
    try:
        return proc.wait(timeout=timeout)
    except Exception:
        return None


def launch_again(s, args, name):
    """Launches the application a second time and waits for that launch to hand over and
    exit: its exit status, or None when it did not exit in time."""
    return exit_status(launch(s, args, name=name), SECOND_EXIT_TIMEOUT)


def _alive(s, proc, what):
    code = proc.poll()
    if code is not None:
        tail = s.log_tail(proc.name)
        raise CaseFailure(f"the application (pid {proc.pid}) exited with {code} while waiting "
                          f"for {what}; the end of its output:\n{tail}")


def wait_alive(s, proc, what, condition, timeout):
    """wait_until that fails at once, with the application's output, if it has exited."""
    def probe():
        _alive(s, proc, what)
        return condition()
    return wait_until(what, probe, timeout)


def main_window(s, proc, timeout=START_TIMEOUT):
    """The id of the application's visible window titled "Murravine"."""
    ids = wait_alive(s, proc, 'a visible window titled "Murravine"',
                     lambda: s.display.find_windows(TITLE, pid=proc.pid, visible_only=True),
                     timeout)
    if len(ids) != 1:
        raise CaseFailure(f'expected one visible window titled "Murravine", found {ids}')
    return ids[0]


def wait_request(s, proc, path, timeout=START_TIMEOUT, count=1):
    return wait_alive(s, proc, f"{count} request(s) for {path} at the stand-in",
                      lambda: (lambda found: found if len(found) >= count else None)(
                          s.standin.requests(path)), timeout)


def reports(s, event=None):
    """The page's reports of its inner size: (event, width, height, device pixel ratio)."""
    out = []
    for r in s.standin.requests("/__report"):
        p = r["params"]
        try:
            item = (p["event"][0], int(p["w"][0]), int(p["h"][0]), float(p["dpr"][0]))
        except (KeyError, ValueError, IndexError):
            continue
        if event is None or item[0] == event:
            out.append(item)
    return out
