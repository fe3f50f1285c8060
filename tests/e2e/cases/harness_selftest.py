"""The harness proves itself without the application: the namespace's names and trust, the
stand-in's recording and scripting, the display and window manager on a plain Xlib window,
the ping probe, the opener recorder, and stopping process groups by id.

--app is the plain window program (helpers/plain_window.c).
"""

import os
import socket
import subprocess

from harness import sandbox
from harness.display import hex_colour
from harness.poll import check, wait_until
from harness.standin import header, port_open

UA = "e2e-selftest/1 (libcurl)"
DARK = (9, 9, 11)


class Got:
    def __init__(self, result):
        self.rc = result.returncode
        self.err = result.stderr.strip()
        head, _, self.body = result.stdout.partition("\n")
        status, _, self.content_type = head.partition(" ")
        self.status = int(status) if self.rc == 0 and status.isdigit() else None


def get(s, args, *argv, timeout=25):
    """One request with the libcurl helper (https_get.c)."""
    return Got(subprocess.run([args.tools["https_get"], *argv], env=s.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout))


def check_names_and_trust(s, args):
    for host in sandbox.ALL_HOSTS:
        check(socket.gethostbyname(host) == "127.0.0.1", f"{host} does not resolve to 127.0.0.1")
        r = get(s, args, f"https://{host}/__report?host={host}")
        check(r.status == 204, f"https://{host}/ through the system trust store: exit {r.rc}, "
                               f"status {r.status}, {r.err}")
    # Verification is really on: the certificate names no IP address, so this must fail.
    r = get(s, args, "https://127.0.0.1/journal")
    check(r.rc != 0, "libcurl accepted the stand-in's certificate for 127.0.0.1")
    r = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:443", "-servername",
                        "www.murravine.app", "-verify_hostname", "www.murravine.app",
                        "-verify_return_error"], input="", capture_output=True, text=True,
                       env=s.env, timeout=20)
    check("Verify return code: 0 (ok)" in r.stdout,
          f"openssl s_client did not verify the stand-in: {r.stdout[-400:]} {r.stderr[-400:]}")


def check_recording_and_routes(s, args):
    standin = s.standin
    r = get(s, args, "-A", UA, "-H", "X-Probe: one",
            "https://www.murravine.app/journal?a=1&b=x%20y")
    check(r.status == 200 and "<title>Journal</title>" in r.body,
          f"GET /journal failed: {r.rc} {r.status} {r.err}")
    check(r.content_type == "text/html; charset=utf-8", f"/journal is {r.content_type!r}")
    rec = standin.wait_for("/journal", 5)[-1]
    check(rec["method"] == "GET", f"method recorded as {rec['method']}")
    check(rec["query"] == "a=1&b=x%20y", f"query recorded as {rec['query']!r}")
    check(rec["params"] == {"a": ["1"], "b": ["x y"]}, f"params recorded as {rec['params']}")
    check(header(rec, "user-agent") == UA, f"user agent recorded as {header(rec, 'user-agent')!r}")
    check(header(rec, "Host") == "www.murravine.app", f"host recorded as {header(rec, 'host')!r}")
    check(header(rec, "x-probe") == "one", "custom header not recorded")

    r = get(s, args, "https://www.murravine.app/nothing-here")
    check(r.status == 404, f"an unknown path answered {r.status}")
    standin.route("/desktop/latest.json", 200, '{"version":"9.9.9"}', "application/json")
    r = get(s, args, "https://murravine.app/desktop/latest.json")
    check((r.status, r.content_type, r.body) == (200, "application/json", '{"version":"9.9.9"}'),
          f"a scripted route answered {r.status} {r.content_type!r} {r.body!r}")
    get(s, args, "-d", "12345", "https://www.murravine.app/__report")
    posted = standin.requests("/__report")[-1]
    check(posted["method"] == "POST" and posted["body_length"] == 5,
          f"POST recorded as {posted['method']} with {posted['body_length']} bytes")

    with open(standin.log_path) as f:
        logged = f.read()
    check('"path": "/desktop/latest.json"' in logged, "the request log file misses a request")


def check_hold(s, args):
    standin = s.standin
    standin.hold("/journal")
    before = len(standin.requests("/journal"))
    proc = s.launch("held-get", [args.tools["https_get"], "https://www.murravine.app/journal"])
    rec = standin.wait_for("/journal", 10, count=before + 1)[-1]
    check("status" not in rec and proc.poll() is None,
          "a held request was answered before its release")
    standin.release("/journal")
    code = proc.wait(timeout=20)
    check(code == 0 and rec.get("status") == 200,
          f"the released request did not complete (exit {code}, record {rec.get('status')})")
    with open(s.procs.log_path("held-get")) as f:
        check("<title>Journal</title>" in f.read(), "the released answer lacks the page")


def check_display(s, args):
    display = s.start_display()
    proc = s.launch("plain", [args.app])
    win = display.wait_window("^Plain window$", 15, pid=None)
    g = wait_until("the plain window to be viewable",
                   lambda: (lambda g: g if g and g["map_state"] == "IsViewable" else None)(
                       display.geometry(win)), 10)
    check((g["width"], g["height"]) == (640, 400), f"plain window is {g['width']}x{g['height']}")
    check(display.ping(s.ping_path, win, 5), "the plain window did not answer a ping")
    # The window manager's check window has no client that answers pings.
    check(not display.ping(s.ping_path, display.wm_check_window(), 0.5),
          "the ping probe reported an answer from a window that cannot answer")

    def dark_inside(shot):
        points = [(g["x"] + dx, g["y"] + dy) for dx in (5, 320, 634) for dy in (5, 200, 394)]
        return all(shot.pixel(x, y) == DARK for x, y in points)

    shot = wait_until("the plain window to paint #09090b", lambda: (
        lambda sh: sh if dark_inside(sh) else None)(display.screenshot()), 10)
    outside = shot.pixel(g["x"] - 5, g["y"] - 5)
    check(outside == (0, 0, 0), f"the root window beside the plain window is {hex_colour(outside)}")

    # The window manager clamps a resize to the window's minimum size hints.
    display.resize(win, 100, 100)
    wait_until("the resize to be clamped to 320x240", lambda: (
        lambda g: g and (g["width"], g["height"]) == (320, 240))(display.geometry(win)), 10)
    display.resize(win, 700, 500)
    wait_until("the resize to 700x500", lambda: (
        lambda g: g and (g["width"], g["height"]) == (700, 500))(display.geometry(win)), 10)

    # Minimise unmaps and marks hidden; activation restores.
    display.minimise(win)
    wait_until("the plain window to be unmapped", lambda: (
        lambda g: g and g["map_state"] == "IsUnMapped")(display.geometry(win)), 10)
    check("_NET_WM_STATE_HIDDEN" in display.property(win, "_NET_WM_STATE"),
          "a minimised window is not marked hidden")
    check("Iconic" in display.property(win, "WM_STATE"), "a minimised window is not Iconic")
    display.activate(win)
    wait_until("the plain window to be viewable again", lambda: display.is_viewable(win), 10)
    check("_NET_WM_STATE_HIDDEN" not in display.property(win, "_NET_WM_STATE"),
          "a restored window is still marked hidden")
    check(proc.poll() is None, "the plain window program ended")


def check_opener(s):
    opener = s.install_opener_recorder()
    link = "https://www.murravine.app/x?y=1&z=a%20b#frag"
    r = subprocess.run(["gio", "open", link], env=s.env, capture_output=True, text=True,
                       timeout=20)
    check(r.returncode == 0, f"gio open failed: {r.stderr.strip()}")
    got = opener.wait_for(1, 10)
    check(got == [link], f"the opener recorder received {got}")
    mail = "mailto:help@murravine.app?subject=Hi"
    subprocess.run(["gio", "open", mail], env=s.env, capture_output=True, timeout=20)
    got = opener.wait_for(2, 10)
    check(got[1] == mail, f"the opener recorder received {got[1]!r} for mailto")


def check_stop_by_id(s):
    proc = s.launch("group", ["sh", "-c", "sleep 600 & sleep 600 & wait"])
    wait_until("the shell's two children", lambda: len(_group_members(proc.pid)) >= 3, 5)
    s.procs.stop(proc)
    check(_group_members(proc.pid) == [], "processes of a stopped group are still running")


def _group_members(pgid):
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            # fields[0] is the state, fields[2] the process group.
            if int(fields[2]) == pgid and fields[0] != "Z":
                members.append(int(entry))
    return members


def run(s, args):
    check(not port_open(), "something already listens on 443 inside a fresh namespace")
    s.start_standin()
    check_names_and_trust(s, args)
    check_recording_and_routes(s, args)
    check_hold(s, args)
    check_display(s, args)
    check_opener(s)
    check_stop_by_id(s)
    s.stop_standin()
    check(not port_open(), "the stand-in still listens after stop")
