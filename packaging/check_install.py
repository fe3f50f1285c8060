#!/usr/bin/env python3
"""Checks the administrator helper's polkit action and where an install puts them.

  check_install.py action --file F --helper PATH --id ID --name NAME
      F is a well-formed polkit action file for ID whose program is PATH.
  check_install.py install --cmake CMAKE --build DIR --libexecdir D --datadir D
                           --libdir D --actionsdir A --id ID --name NAME
      For the default prefix /usr/local and for /opt/murravine, `DESTDIR=<fresh
      directory> cmake --install DIR --prefix <prefix>` puts the helper at
      <DESTDIR>/<prefix>/<libexecdir>/murravine/murravine-install-update (mode
      0755), not inside the bundle, and the action at
      <DESTDIR>/<A>/<ID>.install-update.policy naming
      <prefix>/<libexecdir>/murravine/murravine-install-update: A is where
      polkit reads actions, whatever the prefix. Nothing lands in A itself.

pkexec shows the action's message only when the annotation names the very path
it runs, and only for an action in polkit's own directory; otherwise it gives
the generic prompt, without any error. Exit status 0 when everything holds;
otherwise every finding is printed and the status is 1.
"""
import argparse
import os
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HELPER = "murravine-install-update"
EXEC_PATH = "org.freedesktop.policykit.exec.path"


def check_action(path, helper, action_id, name, findings):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        findings.append(f"{path}: not well-formed XML ({e})")
        return
    if root.tag != "policyconfig":
        findings.append(f"{path}: the root element is {root.tag!r}, not 'policyconfig'")
    if (root.findtext("vendor") or "").strip() != "Murravine":
        findings.append(f"{path}: vendor {root.findtext('vendor')!r}")
    actions = root.findall("action")
    if [a.get("id") for a in actions] != [action_id]:
        findings.append(f"{path}: actions {[a.get('id') for a in actions]!r}, expected [{action_id!r}]")
        return
    action = actions[0]
    message = f"Authentication is required to install an update of {name}"
    if (action.findtext("message") or "").strip() != message:
        findings.append(f"{path}: message {action.findtext('message')!r}, expected {message!r}")
    expected = {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
                "allow_active": "auth_admin_keep"}
    for key, value in expected.items():
        found = (action.findtext(f"defaults/{key}") or "").strip()
        if found != value:
            findings.append(f"{path}: defaults/{key} {found!r}, expected {value!r}")
    paths = [a.text for a in action.findall("annotate") if a.get("key") == EXEC_PATH]
    if paths != [helper]:
        findings.append(f"{path}: {EXEC_PATH} {paths!r}, expected [{helper!r}]")


PREFIXES = ("/usr/local", "/opt/murravine")


def below(root, path):
    """`path`, an absolute path, below the directory `root` (as DESTDIR places it)."""
    return os.path.join(root, path.lstrip("/"))


def check_install(args, findings):
    action_name = f"{args.id}.install-update.policy"
    system_action = os.path.join(args.actionsdir, action_name)
    present_before = os.path.lexists(system_action)
    for prefix in PREFIXES:
        with tempfile.TemporaryDirectory(prefix="murravine-install-") as destdir:
            check_one_install(args, prefix, destdir, findings)
    # DESTDIR holds everything: the system's own directory got nothing.
    if not present_before and os.path.lexists(system_action):
        findings.append(f"{system_action}: installed outside DESTDIR")


def check_one_install(args, prefix, destdir, findings):
    env = dict(os.environ)
    env["DESTDIR"] = destdir
    result = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        findings.append(f"cmake --install --prefix {prefix} failed ({result.returncode}): "
                        f"{result.stderr.strip()}")
        return
    helper = os.path.join(prefix, args.libexecdir, "murravine", HELPER)
    installed_helper = below(destdir, helper)
    try:
        st = os.lstat(installed_helper)
        if not stat.S_ISREG(st.st_mode) or stat.S_IMODE(st.st_mode) != 0o755:
            findings.append(f"{installed_helper}: mode {oct(st.st_mode)}, "
                            "expected a regular file 0755")
    except OSError as e:
        findings.append(f"{installed_helper}: not installed ({e})")
    else:
        # The installed program runs: without its arguments it refuses.
        run = subprocess.run([installed_helper], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
        if run.returncode != 1 or "usage: murravine-install-update PACKAGE SIGNATURE VERSION" not in run.stderr:
            findings.append(f"{installed_helper} without arguments: status {run.returncode}, "
                            f"stderr {run.stderr!r}")
    bundle = below(destdir, os.path.join(prefix, args.libdir, "murravine", "Murravine.app"))
    if not os.path.isdir(bundle):
        findings.append(f"{bundle}: not installed")
    for root, _dirs, files in os.walk(bundle):
        if HELPER in files:
            findings.append(f"{os.path.join(root, HELPER)}: the helper is inside the bundle")
    # Where polkit reads it, naming the helper's path without DESTDIR.
    action = below(destdir, os.path.join(args.actionsdir, f"{args.id}.install-update.policy"))
    check_action(action, helper, f"{args.id}.install-update", args.name, findings)
    # Not below the prefix, where polkit never looks.
    under_prefix = os.path.join(prefix, args.datadir, "polkit-1", "actions")
    if os.path.normpath(under_prefix) != os.path.normpath(args.actionsdir):
        stray = below(destdir, under_prefix)
        if os.path.lexists(stray):
            findings.append(f"{stray}: an action directory below the prefix, "
                            "which polkit never reads")


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="command", required=True)
    a = sub.add_parser("action")
    for name in ("file", "helper", "id", "name"):
        a.add_argument("--" + name, required=True)
    i = sub.add_parser("install")
    for name in ("cmake", "build", "libexecdir", "datadir", "libdir", "actionsdir", "id", "name"):
        i.add_argument("--" + name, required=True)
    args = p.parse_args()
    findings = []
    if args.command == "action":
        check_action(args.file, args.helper, f"{args.id}.install-update", args.name, findings)
    else:
        check_install(args, findings)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
