#!/usr/bin/env python3
"""Checks the application bundle built in the build tree and its desktop entry.

The desktop finds the application, its window and its URL scheme by these
files alone: a wrong key costs the window its icon or the scheme its handler,
without any error anywhere. Exit status 0 when everything holds; otherwise
every finding is printed and the status is 1.
"""
import argparse
import configparser
import json
import os
import plistlib
import sys


def check_bundle(args, findings):
    contents = os.path.join(args.bundle, "Contents")
    plist_path = os.path.join(contents, "Info.plist")
    try:
        with open(plist_path, "rb") as f:
            info = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError) as e:
        findings.append(f"{plist_path}: unreadable ({e})")
        return
    expected = {
        "CFBundleIdentifier": args.identifier,
        "CFBundleName": args.name,
        "CFBundleShortVersionString": args.version,
        "CFBundleExecutable": args.executable,
    }
    for key, value in expected.items():
        if info.get(key) != value:
            findings.append(f"Info.plist {key}: expected {value!r}, found {info.get(key)!r}")
    schemes = [s for t in info.get("CFBundleURLTypes", []) for s in t.get("CFBundleURLSchemes", [])]
    if schemes != [args.scheme]:
        findings.append(f"Info.plist URL schemes: expected [{args.scheme!r}], found {schemes!r}")

    path = os.path.join(contents, "MacOS", args.executable)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        findings.append(f"{path}: missing or not executable")
    # The program that root runs for an update is installed outside the
    # bundle: whoever may replace the bundle must not choose what root runs.
    for root, _dirs, files in os.walk(args.bundle):
        if "murravine-install-update" in files:
            findings.append(f"{os.path.join(root, 'murravine-install-update')}: "
                            "the administrator helper belongs outside the bundle")
    if not os.path.isdir(os.path.join(contents, "Resources")):
        findings.append("Contents/Resources: missing")


def check_icons(args, findings):
    """Every icon the configuration lists is in Contents/Resources, byte for byte."""
    try:
        with open(args.config, encoding="utf-8") as f:
            icons = json.load(f)["bundle_icons"]
    except (OSError, ValueError, KeyError) as e:
        findings.append(f"{args.config}: no bundle_icons ({e})")
        return
    config_dir = os.path.dirname(os.path.abspath(args.config))
    resources = os.path.join(args.bundle, "Contents", "Resources")
    for icon in icons:
        installed = os.path.join(resources, os.path.basename(icon))
        try:
            with open(os.path.join(config_dir, icon), "rb") as f:
                expected = f.read()
            with open(installed, "rb") as f:
                found = f.read()
        except OSError as e:
            findings.append(f"bundle icon {icon}: {e}")
            continue
        if found != expected:
            findings.append(f"{installed}: differs from config/{icon}")


def check_desktop_entry(args, findings):
    path = args.desktop_entry
    if os.path.basename(path) != args.identifier + ".desktop":
        findings.append(f"{path}: the file name must be the identifier followed by .desktop")
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    try:
        parser.read(path, encoding="utf-8")
        entry = parser["Desktop Entry"]
    except (configparser.Error, KeyError) as e:
        findings.append(f"{path}: unreadable ({e})")
        return
    expected = {
        "Type": "Application",
        "Name": args.name,
        "StartupWMClass": args.identifier,
        "Terminal": "false",
        "Categories": "Network;",
        "MimeType": f"x-scheme-handler/{args.scheme};",
    }
    for key, value in expected.items():
        if entry.get(key) != value:
            findings.append(f"desktop entry {key}: expected {value!r}, found {entry.get(key)!r}")
    exec_line = entry.get("Exec", "")
    # The link arrives as the program's one argument.
    if not exec_line.endswith(" %u") or exec_line.count("%") != 1:
        findings.append(f"desktop entry Exec: expected '<program> %u', found {exec_line!r}")


def main():
    p = argparse.ArgumentParser()
    for name in ("bundle", "executable", "identifier", "name", "version", "scheme", "config",
                 "desktop-entry"):
        p.add_argument("--" + name, required=True)
    args = p.parse_args()
    findings = []
    check_bundle(args, findings)
    check_icons(args, findings)
    check_desktop_entry(args, findings)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
