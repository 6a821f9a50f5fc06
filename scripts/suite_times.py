#!/usr/bin/env python3
"""The suite's own benchmark, printed by scripts/test.sh after a run: the
longest tests, the time all tests took added up and on the wall clock, and
the Wine sessions they started.

Usage: scripts/suite_times.py JUNIT.xml SESSIONS.log WALL_SECONDS [COUNT]"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def main(argv):
    junit, sessions, wall = argv[1], argv[2], float(argv[3])
    count = int(argv[4]) if len(argv) > 4 else 12
    tests = [(float(case.get("time") or 0), case.get("name"), case.get("status") or "")
             for case in ElementTree.parse(junit).getroot().iter("testcase")]
    tests.sort(reverse=True)
    print("suite times: the %d longest of %d tests" % (min(count, len(tests)), len(tests)))
    for seconds, name, status in tests[:count]:
        print("  %8.1f s  %-8s %s" % (seconds, status, name))
    total = sum(seconds for seconds, _, _ in tests)
    print("suite times: %.0f s of tests in %.0f s on the wall clock with %s jobs (%.1f at once on average)" % (
        total, wall, os.environ.get("BOOTWICK_TEST_JOBS", "?"), total / wall if wall else 0))
    if os.path.exists(sessions):
        with open(sessions) as f:
            started = sum(int(line.split()[1]) for line in f if line.strip())
        print("suite times: %d Wine sessions started" % started)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
