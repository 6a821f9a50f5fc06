#!/usr/bin/env python3
"""Start-up benchmark: the median time from process start to the main dialog
being visible, and to its first paint (nothing in it left waiting to be
painted), beside the same figures for two baselines built with the same
toolchain: the smallest dialog program (mindialog.exe), and the main
dialog's own template with the program's resources and manifest shown by a
procedure that does nothing else (templatedialog.exe): what Windows itself
needs for this dialog. The three programs take turns, so that a slow spell of
the machine weighs on all of them, and each ratio is the median of the
ratios within a round. Where the release has been built (scripts/build.sh
release), it takes its turn too, as what ships (the test build carries
debugging information and test seams). Runs under Wine on the demo layout.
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

# name in the run, window title, the file below the build folder
PROGRAMS = [("Bootwick.exe", "Bootwick", "Bootwick.exe"), ("templatedialog.exe", "Bootwick", "tests/templatedialog.exe"),
            ("mindialog.exe", "MinDialog", "tests/mindialog.exe")]
RELEASE = ("release.exe", "Bootwick", "../release/Bootwick.exe")


def launch(probe, title, exe):
    answer = probe.ask("launchtime %s %s" % (title, exe)).split()
    if len(answer) != 2 or "timeout" in answer:
        raise SystemExit("%s: %s" % (exe, " ".join(answer)))
    return float(answer[0]), float(answer[1])


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    build = os.path.abspath(winebox.runnable_build(os.path.join(here, "..")))
    demo.prepare(build)
    # Inside Wine only the drives reach files: start the programs from C:.
    bench = os.path.join(winebox.drive_c(), "bench")
    os.makedirs(bench, exist_ok=True)
    programs = PROGRAMS + ([RELEASE] if os.path.exists(os.path.join(build, RELEASE[2])) else [])
    for name, _, path in programs:
        shutil.copy(os.path.join(build, path), os.path.join(bench, name))
    probe = winebox.Probe()
    times = {name: ([], []) for name, _, _ in programs}
    for _ in range(runs):
        for name, title, _ in programs:
            shown, painted = launch(probe, title, "C:\\bench\\" + name)
            times[name][0].append(shown)
            times[name][1].append(painted)
    probe.close()
    winebox.stop_server()
    shown = {name: statistics.median(t[0]) for name, t in times.items()}
    painted = {name: statistics.median(t[1]) for name, t in times.items()}
    print("start-up under Wine, median of %d runs:      visible   first paint" % runs)
    for name, _, _ in programs:
        print("  %-20s %22.1f ms %9.1f ms" % (name, shown[name], painted[name]))
    for program in [p for p in ("Bootwick.exe", "release.exe") if p in times]:
        for name in ("mindialog.exe", "templatedialog.exe"):
            ratios = [statistics.median(a / b for a, b in zip(times[program][i], times[name][i])) for i in (0, 1)]
            print("  %s / %-20s %*.2f %12.2f" % (program, name, 27 - len(program), ratios[0], ratios[1]))


if __name__ == "__main__":
    main()
