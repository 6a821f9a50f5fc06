#!/usr/bin/env python3
"""Start-up benchmark: the median time from process start to the main dialog
being visible, beside the same figure for a minimal dialog program built with
the same toolchain, and their ratio. Runs under Wine on the demo layout.
Usage (after scripts/build.sh test, with a display): scripts/bench_startup.py [runs]"""
import os
import shutil
import statistics
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "harness"))
sys.path.insert(0, here)
import demo  # noqa: E402
import winebox  # noqa: E402


def measure(probe, title, exe, runs):
    times = []
    for _ in range(runs):
        answer = probe.ask("launchtime %s %s" % (title, exe))
        times.append(float(answer))
    return statistics.median(times)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    build = os.path.abspath(winebox.runnable_build(os.path.join(here, "..")))
    demo.prepare(build)
    # Inside Wine only the drives reach files: start both programs from C:.
    bench = os.path.join(winebox.drive_c(), "bench")
    os.makedirs(bench, exist_ok=True)
    shutil.copy(os.path.join(build, "Bootwick.exe"), bench)
    shutil.copy(os.path.join(build, "tests", "mindialog.exe"), bench)
    probe = winebox.Probe()
    bootwick = measure(probe, "Bootwick", "C:\\bench\\Bootwick.exe", runs)
    minimal = measure(probe, "MinDialog", "C:\\bench\\mindialog.exe", runs)
    probe.close()
    winebox.stop_server()
    print("start-up to visible dialog, median of %d runs under Wine:" % runs)
    print("  Bootwick.exe   %8.1f ms" % bootwick)
    print("  mindialog.exe  %8.1f ms" % minimal)
    print("  ratio          %8.2f" % (bootwick / minimal))


if __name__ == "__main__":
    main()
