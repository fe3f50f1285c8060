#!/usr/bin/env python3
"""Runs one end-to-end case in private namespaces.

    run_case.py CASE --app PROGRAM --wm MINI_WM --ping X_PING --artifacts DIR

CASE is a module of cases/ with a function run(session, args). PROGRAM is the program under
test: the application bundle's executable (or, for the harness's self-test, its plain
window). Exit status 0 when the case passed. Artifacts (logs, the stand-in's request log,
screenshots) are left in DIR.
"""

import argparse
import importlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The source tree stays clean: no bytecode caches beside the harness.
sys.dont_write_bytecode = True

from harness import sandbox  # noqa: E402
from harness.poll import CaseFailure  # noqa: E402
from harness.session import Session  # noqa: E402


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case")
    parser.add_argument("--app", required=True, help="the program under test")
    parser.add_argument("--wm", required=True, help="the test window manager (mini_wm)")
    parser.add_argument("--ping", required=True, help="the ping probe (x_ping)")
    parser.add_argument("--artifacts", required=True, help="where logs and screenshots go")
    parser.add_argument("--tool", action="append", default=[], metavar="NAME=PATH",
                        help="a further helper program a case uses")
    parser.add_argument("--update-key", help="the minisign secret key that the program under "
                        "test trusts for updates (the test-key application's)")
    args = parser.parse_args(argv)
    args.tools = dict(t.split("=", 1) for t in args.tool)
    return args


def main():
    args = parse(sys.argv[1:])
    for path in (args.app, args.wm, args.ping, *args.tools.values()):
        if not os.access(path, os.X_OK):
            print(f"e2e {args.case}: not an executable file: {path}", file=sys.stderr)
            return 1
    try:
        case = importlib.import_module(f"cases.{args.case}")
    except ModuleNotFoundError:
        print(f"e2e: no case named {args.case!r} in {os.path.join(HERE, 'cases')}",
              file=sys.stderr)
        return 1

    os.makedirs(args.artifacts, exist_ok=True)
    sandbox.enter([os.path.abspath(__file__), *sys.argv[1:]],
                  needed_paths=[args.app, args.wm, args.ping, *args.tools.values(),
                                *([args.update_key] if args.update_key else []),
                                args.artifacts, HERE, sys.executable])

    # Session stage: inside the namespaces, with a private session bus.
    try:
        with Session(args.artifacts, wm=args.wm, ping=args.ping, name=args.case) as s:
            case.run(s, args)
    except CaseFailure:
        return 1
    except Exception:
        return 1
    print(f"e2e {args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
