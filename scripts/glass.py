#!/usr/bin/env python3
"""The glass framework on the stand-in composition (tests/glass/glass_tool.cpp),
under Wine, where real composition does not exist.

  glass.py preview [OUT_DIR]   writes glass-main.png and glass-about.png: what
                               the desktop compositor would show of the main
                               dialog and the About box with composition on
  glass.py gallery [OUT_DIR]   writes glass-gallery.png: the same for the
                               gallery dialog, which holds a control of every
                               class the framework serves
  glass.py bench [PAINTS]      prints the cost of one full glass paint of the
                               main dialog against the same paint with
                               composition off, and their ratio
  glass.py soak [SECONDS]      plays a clip in the gallery while composition
                               is switched on and off, and prints the kernel
                               handles, GDI objects and threads it holds; fails
                               when they grew or a thread outlived the gallery

Needs a build (scripts/build.sh test) and a display; scripts/glass-preview.sh
does both for the preview."""
import argparse
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "harness"))
import winebox  # noqa: E402


def prepare(build):
    prefix = winebox.use_build(build, "glass-prefix")
    tool = os.path.join(build, "tests", "glass_tool.exe")
    if not os.path.exists(tool):
        raise SystemExit("%s is missing: run scripts/build.sh test first" % tool)
    return prefix, tool


def preview(build, out):
    prefix, tool = prepare(build)
    os.makedirs(out, exist_ok=True)
    # Inside Wine only the drives reach files: the output folder becomes G:.
    winebox.layout({"g": (out, "fixed")}, prefix)
    try:
        code = winebox.wine([tool, "preview", "G:\\glass-main.png", "G:\\glass-about.png"]).returncode
    finally:
        winebox.stop_server()
    if code != 0:
        raise SystemExit("the preview failed (%d)" % code)
    for name in ("glass-main.png", "glass-about.png"):
        print("preview:", os.path.join(out, name))


def gallery(build, out):
    prefix, tool = prepare(build)
    os.makedirs(out, exist_ok=True)
    winebox.layout({"g": (out, "fixed")}, prefix)
    try:
        code = winebox.wine([tool, "gallery", "G:\\glass-gallery.png"]).returncode
    finally:
        winebox.stop_server()
    if code != 0:
        raise SystemExit("the gallery preview failed (%d)" % code)
    print("preview:", os.path.join(out, "glass-gallery.png"))


def run_tool(build, args, failure):
    prefix, tool = prepare(build)
    winebox.layout({}, prefix)
    try:
        code = winebox.wine([tool] + args).returncode
    finally:
        winebox.stop_server()
    if code != 0:
        raise SystemExit("%s (%d)" % (failure, code))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", help="the build folder (default: the flavour that runs here)")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("preview")
    p.add_argument("out", nargs="?", default=None)
    g = commands.add_parser("gallery")
    g.add_argument("out", nargs="?", default=None)
    b = commands.add_parser("bench")
    b.add_argument("paints", nargs="?", type=int, default=200)
    s = commands.add_parser("soak")
    s.add_argument("seconds", nargs="?", type=int, default=60)
    args = parser.parse_args()
    build = os.path.abspath(args.build or winebox.runnable_build(os.path.join(here, "..")))
    if args.command == "preview":
        preview(build, os.path.abspath(args.out or os.path.join(build, "glass-preview")))
    elif args.command == "gallery":
        gallery(build, os.path.abspath(args.out or os.path.join(build, "glass-preview")))
    elif args.command == "bench":
        run_tool(build, ["bench", str(args.paints)], "the benchmark failed")
    else:
        run_tool(build, ["soak", str(args.seconds)], "the soak run found a leak or failed")


if __name__ == "__main__":
    main()
