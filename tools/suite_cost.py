#!/usr/bin/env python3
"""What the test suite costs, family by family: each family's entries run as one ctest call, and the
CPU-seconds of everything that call started (user and system, read from the kernel's accounting of
the children it waited for) are printed beside its wall time, so that a change can see what it adds.

usage: suite_cost.py BUILD_DIR [--jobs N] [--only FAMILY ...] [--list]

The families are read from the entries' names (ctest -N): the unit tests, the end-to-end programs
and each of their variants, the scenarios, the references, the conformance table, the command-line
cases and the layout checks. --list prints how many entries each family has without running any."""
import argparse
import os
import re
import resource
import subprocess
import sys
import time

# Family name and the pattern its entries' names match, the first match deciding. The unit tests
# (GoogleTest's Suite.Case names) are what no other family takes.
FAMILIES = [
    ("e2e.native", r"^e2e\..*\.native$"),
    ("e2e.native_lanes", r"^e2e\..*\.native_(scalar|lanes4)$"),
    ("e2e.split", r"^e2e\..*\.split$"),
    ("e2e.papc", r"^e2e\..*\.papc$"),
    ("e2e.reprice", r"^e2e\..*\.reprice$"),
    ("e2e.parts", r"^e2e\..*\.parts$"),
    ("e2e.scenario", r"^e2e\.scenario\.[^.]+(\.unchanged)?$"),
    ("e2e", r"^e2e\.[^.]+$|^e2e\.failures_said\.[^.]+$"),
    ("references", r"^(e2e_reference|example_reference|reference)\."),
    ("examples", r"^example\."),
    ("conformance", r"^conformance\."),
    ("cli", r"^cli\."),
    ("layout", r"^layout\."),
    ("other", r"^[a-z0-9_]+\.[a-z0-9_]+"),
    ("unit", r"."),
]


def entries(build):
    listing = subprocess.run(["ctest", "-N"], cwd=build, capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+: (\S+)$", listing, re.M)]


def family_of(name):
    for family, pattern in FAMILIES:
        if re.search(pattern, name):
            return family
    return "unit"


def run_family(build, names, jobs):
    """Runs the named entries in one ctest call; returns (user, system, wall, passed)."""
    # ctest takes the entries by their numbers in its own listing: a regular expression of
    # thousands of names would outgrow the command line.
    numbers = [str(i + 1) for i, name in enumerate(entries(build)) if name in names]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(["ctest", "-j", str(jobs), "-I", "0,0,0," + ",".join(numbers)], cwd=build,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime, wall, done.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    by_family = {}
    for name in entries(args.build):
        by_family.setdefault(family_of(name), set()).add(name)
    chosen = [f for f, _ in FAMILIES if f in by_family and (not args.only or f in args.only)]
    if args.list:
        for family in chosen:
            print(f"{family:18} {len(by_family[family]):6} entries")
        return 0
    print(f"{'family':18} {'entries':>7} {'user s':>9} {'sys s':>9} {'cpu s':>9} {'wall s':>8}  (-j{args.jobs}, "
          f"load {os.getloadavg()[0]:.1f})")
    total = [0.0, 0.0, 0.0]
    failed = []
    for family in chosen:
        user, system, wall, passed = run_family(args.build, by_family[family], args.jobs)
        total = [total[0] + user, total[1] + system, total[2] + wall]
        if not passed:
            failed.append(family)
        print(f"{family:18} {len(by_family[family]):7} {user:9.0f} {system:9.0f} {user + system:9.0f} {wall:8.0f}"
              + ("" if passed else "  (failures)"), flush=True)
    print(f"{'all':18} {sum(len(by_family[f]) for f in chosen):7} {total[0]:9.0f} {total[1]:9.0f} "
          f"{total[0] + total[1]:9.0f} {total[2]:8.0f}  (load {os.getloadavg()[0]:.1f})")
    if failed:
        print("families with failing entries: " + ", ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
