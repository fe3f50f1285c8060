#!/usr/bin/env python3
"""Start-up benchmark: the application against the floor (a minimal WebKitGTK program).

    startup_bench.py --app APP --floor FLOOR --wm MINI_WM [--runs N] [--artifacts DIR]

Both programs run in the end-to-end harness (private namespaces, Xvfb with the test window
manager, the stand-in service on 127.0.0.1:443). One run measures the time from spawning the
program to the arrival at the stand-in of /__loaded, which the journal page requests from its
load handler, and the peak resident set size (VmHWM) of the program's own process and of its
whole process tree (with WebKit's web and network processes) when the page has loaded.

Runs alternate between the two programs, and which goes first alternates each round. Each
program keeps its own user directories across its runs, as a user's do between starts; the
first round fills them (and the file cache) and is not counted. Prints the medians side by side with the ratio, and whether the targets are met:
time ratio <= 1.10, and the application's peak RSS <= the floor's + 10 MiB.
This prints figures; it is not a test and never fails on them.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "e2e")
sys.path.insert(0, E2E)
sys.dont_write_bytecode = True

from harness import sandbox  # noqa: E402
from harness.session import Session  # noqa: E402

TIME_RATIO_TARGET = 1.10
RSS_MARGIN_MIB = 10.0
LOAD_TIMEOUT = 60.0


def vm_hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def user_dirs(session, label):
    """The user directories of one program, kept across its runs like a user's own: the
    warm-up round fills its caches, and every counted run is a repeated start."""
    home = os.path.join(session.work, "users", label, "home")
    env = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
    }
    for path in env.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    return env


def measure(session, label, program, index):
    env = user_dirs(session, label)
    standin = session.standin
    spawned = time.monotonic()
    proc = session.launch(f"{label}-{index}", [program], extra_env=env)
    try:
        deadline = spawned + LOAD_TIMEOUT
        loaded = None
        while loaded is None:
            if proc.poll() is not None:
                raise RuntimeError(f"{label} exited with {proc.returncode} before the page "
                                   f"loaded (log: {session.procs.log_path(proc.name)})")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{label} did not load the page within {LOAD_TIMEOUT:g} s "
                                   f"(log: {session.procs.log_path(proc.name)})")
            arrivals = [r["time"] for r in standin.requests("/__loaded") if r["time"] > spawned]
            loaded = arrivals[0] if arrivals else None
            if loaded is None:
                time.sleep(0.005)
        own = vm_hwm_kib(proc.pid)
        tree = own + sum(vm_hwm_kib(p) for p in descendants(proc.pid))
    finally:
        session.procs.stop(proc)
    # A run that worked leaves no log behind; a failed one keeps it for reading.
    try:
        os.remove(session.procs.log_path(proc.name))
    except OSError:
        pass
    return {"ms": (loaded - spawned) * 1000.0, "own_mib": own / 1024.0, "tree_mib": tree / 1024.0}


def bench(session, args):
    session.start_display()
    session.start_standin()
    programs = [("app", args.app), ("floor", args.floor)]
    results = {"app": [], "floor": []}
    for round_index in range(args.runs + 1):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        for label, program in order:
            r = measure(session, label, program, round_index)
            if round_index > 0:  # round 0 warms the file cache and is not counted
                results[label].append(r)
        if round_index == 0:
            print("round 0 (warm-up) done", flush=True)
        else:
            print(f"round {round_index}: app {results['app'][-1]['ms']:.0f} ms, "
                  f"floor {results['floor'][-1]['ms']:.0f} ms", flush=True)
    report(results, args.runs)


def median(values):
    return statistics.median(values)


def report(results, runs):
    app, floor = results["app"], results["floor"]
    t_app, t_floor = median([r["ms"] for r in app]), median([r["ms"] for r in floor])
    own_app, own_floor = median([r["own_mib"] for r in app]), median([r["own_mib"] for r in floor])
    tree_app = median([r["tree_mib"] for r in app])
    tree_floor = median([r["tree_mib"] for r in floor])
    ratio = t_app / t_floor
    print()
    print(f"Start-up to first page loaded: spawn -> /__loaded at the stand-in; "
          f"median of {runs} runs each")
    print(f"{'':34}{'app':>10}{'floor':>10}{'ratio / diff':>16}")
    print(f"{'time (ms)':34}{t_app:10.1f}{t_floor:10.1f}{ratio:16.3f}")
    print(f"{'peak RSS, own process (MiB)':34}{own_app:10.1f}{own_floor:10.1f}"
          f"{own_app - own_floor:+16.1f}")
    print(f"{'peak RSS, process tree (MiB)':34}{tree_app:10.1f}{tree_floor:10.1f}"
          f"{tree_app - tree_floor:+16.1f}")
    print(f"{'time, min..max (ms)':34}"
          f"{min(r['ms'] for r in app):5.0f}..{max(r['ms'] for r in app):<4.0f}"
          f"{min(r['ms'] for r in floor):5.0f}..{max(r['ms'] for r in floor):<4.0f}")
    print()
    met_time = ratio <= TIME_RATIO_TARGET
    met_rss = own_app <= own_floor + RSS_MARGIN_MIB
    print(f"target time ratio <= {TIME_RATIO_TARGET:.2f}: "
          f"{'met' if met_time else 'NOT met'} ({ratio:.3f})")
    print(f"target app peak RSS <= floor + {RSS_MARGIN_MIB:g} MiB (own process): "
          f"{'met' if met_rss else 'NOT met'} ({own_app:.1f} vs {own_floor + RSS_MARGIN_MIB:.1f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--wm", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "bench-artifacts"))
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    for path in (args.app, args.floor, args.wm):
        if not os.access(path, os.X_OK):
            parser.error(f"not an executable file: {path}")
    os.makedirs(args.artifacts, exist_ok=True)
    sandbox.enter([os.path.abspath(__file__), *sys.argv[1:]],
                  needed_paths=[args.app, args.floor, args.wm, args.artifacts, HERE, E2E,
                                sys.executable])
    with Session(args.artifacts, wm=args.wm, name="startup bench") as session:
        bench(session, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
