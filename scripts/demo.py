#!/usr/bin/env python3
"""Runs Bootwick under Wine on the demo layout: C: is the prefix's own
system drive, D: a fixed drive holding a sample Live CD image with its kernel
files. Wine has no bcdedit and a find without /i, so the demo prefix gets our
test stand-ins for them (the BCD store is a text file in
C:\\windows\\standins): Install and Uninstall work end to end. With
--screenshot FILE it writes a PNG of the main dialog and closes the program
instead of waiting for the user."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import winebox  # noqa: E402


def prepare(build):
    prefix = winebox.use_build(build, "demo-prefix")
    d = os.path.join(build, "demo-drives", "d")
    os.makedirs(d, exist_ok=True)
    for name, content in (("ubuntu-10.10-desktop-i386.iso", b"demo image\n"),
                          ("vmlinuz", b"demo kernel\n"), ("initrd.lz", b"demo ram disk\n")):
        path = os.path.join(d, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(content)
    winebox.layout({"d": (d, "fixed")}, prefix)
    state = winebox.standin_state_dir(prefix)
    if not os.path.isdir(state):
        winebox.install_standins(prefix)
        with open(os.path.join(state, "bcdedit.store"), "wb") as f:
            f.write(winebox.STORE)
    return prefix


def demo_env(locale=winebox.LOCALE):
    env = winebox.program_env(locale=locale)
    env["WINEDLLOVERRIDES"] += ";" + winebox.STANDIN_OVERRIDES
    return env


def screenshot(exe, out, locale):
    proc = subprocess.Popen(winebox.program_launcher() + [exe], env=demo_env(locale), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    probe = winebox.Probe()
    try:
        if probe.ask("wait 30000 Bootwick") != "ok":
            raise SystemExit("the main dialog did not appear")
        left, top, right, bottom = map(int, probe.ask("rect 0").split())
        winebox.capture(out, (left, top, right, bottom))
        probe.ask("close")
    finally:
        probe.close()
        proc.wait(timeout=30)
        winebox.stop_server()
    print("screenshot:", out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", help="the build folder (default: the flavour that runs here)")
    parser.add_argument("--screenshot", metavar="PNG")
    parser.add_argument("--locale", default=winebox.LOCALE,
                        help="Unix locale, which gives Wine its ANSI code page (en_US.UTF-8 shows the English face)")
    args = parser.parse_args()
    build = os.path.abspath(args.build or winebox.runnable_build(os.path.join(os.path.dirname(__file__), "..")))
    prepare(build)
    exe = os.path.join(build, "Bootwick.exe")
    if args.screenshot:
        screenshot(exe, os.path.abspath(args.screenshot), args.locale)
        return
    print("Bootwick runs on display %s; the demo drive D: is %s" % (os.environ.get("DISPLAY"), os.path.join(build, "demo-drives", "d")))
    subprocess.run(winebox.program_launcher() + [exe], env=demo_env(args.locale))
    winebox.stop_server()


if __name__ == "__main__":
    main()
