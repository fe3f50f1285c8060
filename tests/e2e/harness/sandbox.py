"""Private namespaces for a test run.

A run goes through three stages, each the same script run again with MURRAVINE_E2E_STAGE set:

outer    (no stage set) checks the tools, then replaces itself with `unshare`, which starts
         the ns stage in new user, mount, network and PID namespaces. The caller is mapped to
         root inside, so this works for root (CI) and for an ordinary user alike.
ns       is PID 1 of the new PID namespace. It brings up the loopback interface, covers /tmp
         with a private tmpfs where it can, makes the test CA and the stand-in's certificate,
         bind-mounts /etc/hosts (the service's hosts and the allowed outside hosts on 127.0.0.1)
         and the system CA bundle (with the test CA appended), then runs the session stage
         under `dbus-run-session`.
session  runs the test itself, with a private D-Bus session bus.

Nothing outside the namespaces changes: the mounts are private to the mount namespace, the
stand-in's port 443 exists only in the network namespace, and user files go to a private
HOME. When the ns stage ends, for any reason, the kernel kills every process left in its PID
namespace; `unshare --kill-child` ends it when `unshare` itself is killed (a CTest timeout).
"""

import os
import shutil
import subprocess
import sys
import tempfile

from . import pki

STAGE = "MURRAVINE_E2E_STAGE"
WORK = "MURRAVINE_E2E_WORK"

SERVICE_HOSTS = ("www.murravine.app", "murravine.app")
OUTSIDE_HOSTS = ("challenges.humancheck.dev", "js.payvela.io", "hooks.payvela.io",
                 "m.payvelacdn.net", "payvela.io")
ALL_HOSTS = SERVICE_HOSTS + OUTSIDE_HOSTS

CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

# Tool -> Debian package, for a clear message when something is missing.
TOOLS = {
    "unshare": "util-linux", "mount": "mount", "ip": "iproute2", "Xvfb": "xvfb",
    "dbus-run-session": "dbus", "openssl": "openssl", "xdotool": "xdotool",
    "xwininfo": "x11-utils", "xprop": "x11-utils", "import": "imagemagick",
    "convert": "imagemagick",
}


class SetupError(Exception):
    pass


def stage():
    return os.environ.get(STAGE, "outer")


def workdir():
    return os.environ[WORK]


def missing_tools():
    return sorted({f"{tool} ({pkg})" for tool, pkg in TOOLS.items() if not shutil.which(tool)})


def enter(argv, needed_paths):
    """Runs argv (this script and its arguments) through the stages.

    Returns only in the session stage; the outer and ns stages end the process with the
    session's exit status. needed_paths are files or directories the run uses (the program
    under test, helpers, the artifacts directory): /tmp is covered only if none lies under it.
    """
    current = stage()
    if current == "session":
        return
    if current == "outer":
        _outer(argv)
    elif current == "ns":
        sys.exit(_ns(argv, needed_paths))
    else:
        raise SetupError(f"unknown stage {current!r}")


def _outer(argv):
    missing = missing_tools()
    if missing:
        print("e2e: missing tools: " + ", ".join(missing)
              + " (scripts/install-deps.sh installs them)", file=sys.stderr)
        sys.exit(1)
    env = dict(os.environ)
    env[STAGE] = "ns"
    cmd = ["unshare", "--map-root-user", "--mount", "--net", "--pid", "--fork",
           "--kill-child", "--mount-proc", "--", sys.executable, *argv]
    sys.stdout.flush()
    sys.stderr.flush()
    os.execvpe(cmd[0], cmd, env)


def _run(*cmd):
    result = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise SetupError(f"{' '.join(cmd)} failed ({result.returncode}): "
                         f"{result.stderr.strip() or result.stdout.strip()}")


def _under(path, directory):
    real = os.path.realpath(path)
    return real == directory or real.startswith(directory + os.sep)


# The session bus of a run: nothing is activated on demand (no accessibility bus, no settings
# or virtual file system daemons), so no service outside the test starts or writes files.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={socket_dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def private_dirs(work):
    """HOME and the XDG directories of a run, all inside its work directory."""
    home = os.path.join(work, "home")
    return {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "TMPDIR": os.path.join(work, "tmp"),
    }


def _private_tmp(needed_paths):
    """Covers /tmp with a private tmpfs; returns False if it could not.

    What the run needs under the real /tmp (a build tree there) stays reachable at the same
    paths: the real /tmp is bound to /tmp/.host-tmp inside the new one, and each needed
    top-level entry is a symbolic link into it. The tmpfs is first mounted on an empty
    standard directory and then moved onto /tmp, because once it is on /tmp the real /tmp
    could no longer be reached to bind it.
    """
    staging = next((d for d in ("/media", "/srv", "/mnt") if os.path.isdir(d)
                    and not any(_under(p, d) for p in needed_paths)), None)
    if staging is None:
        return False
    in_tmp = sorted({os.path.realpath(p)[len("/tmp/"):].split("/", 1)[0]
                     for p in needed_paths if _under(p, "/tmp")} - {""})
    _run("mount", "-t", "tmpfs", "-o", "mode=1777", "e2e-tmp", staging)
    if in_tmp:
        host = os.path.join(staging, ".host-tmp")
        os.mkdir(host)
        _run("mount", "--rbind", "/tmp", host)
    _run("mount", "--move", staging, "/tmp")
    for name in in_tmp:
        os.symlink(os.path.join("/tmp/.host-tmp", name), os.path.join("/tmp", name))
    return True


def _ns(argv, needed_paths):
    _run("ip", "link", "set", "lo", "up")
    # getaddrinfo with AI_ADDRCONFIG (GLib's resolver, so WebKit's) answers no IPv4 address
    # at all unless an interface has an IPv4 address other than 127.0.0.1. A second loopback
    # address satisfies it; all traffic stays on the loopback interface.
    _run("ip", "addr", "add", "127.0.0.2/8", "dev", "lo")

    # A private /tmp keeps even the X server's lock files and sockets inside the run, also when
    # the run is killed.
    private_tmp = _private_tmp([p for p in needed_paths if p])
    work = tempfile.mkdtemp(prefix="murravine-e2e-", dir="/tmp")
    try:
        os.chmod(work, 0o755)
        ca = pki.make(os.path.join(work, "pki"), ALL_HOSTS)

        hosts = os.path.join(work, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost\n")
            f.write("127.0.0.1 " + " ".join(ALL_HOSTS) + "\n")
        _run("mount", "--bind", hosts, "/etc/hosts")

        bundle = os.path.join(work, "ca-certificates.crt")
        system = b""
        if os.path.exists(CA_BUNDLE):
            with open(CA_BUNDLE, "rb") as f:
                system = f.read()
            if system and not system.endswith(b"\n"):
                system += b"\n"
        else:
            os.makedirs(os.path.dirname(CA_BUNDLE), exist_ok=True)
            open(CA_BUNDLE, "a").close()
        with open(ca.ca_cert, "rb") as f:
            test_ca = f.read()
        with open(bundle, "wb") as f:
            f.write(system + test_ca)
        _run("mount", "--bind", bundle, CA_BUNDLE)

        env = dict(os.environ)
        env[STAGE] = "session"
        env[WORK] = work
        # Everything started from here on (the bus daemon too) writes only into the run.
        dirs = private_dirs(work)
        for path in dirs.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        env.update(dirs)
        bus_dir = os.path.join(work, "bus")
        os.makedirs(bus_dir, mode=0o700)
        bus_config = os.path.join(work, "session-bus.conf")
        with open(bus_config, "w") as f:
            f.write(BUS_CONFIG.format(socket_dir=bus_dir))
        # A session bus of its own; it ends with the session stage.
        child = subprocess.Popen(["dbus-run-session", f"--config-file={bus_config}", "--",
                                  sys.executable, *argv], env=env, stdin=subprocess.DEVNULL)
        # As PID 1 this process inherits every orphan of the namespace (WebKit's helpers after
        # their application was stopped) and reaps them, so that a stopped process group is
        # really gone and not left as zombies.
        while True:
            pid, status = os.waitpid(-1, 0)
            if pid == child.pid:
                child.returncode = os.waitstatus_to_exitcode(status)
                return child.returncode if child.returncode >= 0 else 128 - child.returncode
    finally:
        if not private_tmp:
            shutil.rmtree(work, ignore_errors=True)
