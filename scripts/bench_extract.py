#!/usr/bin/env python3
"""Extraction benchmark: copying a large kernel-sized file out of an ISO 9660
image beside a plain copy of the same bytes, and the bytes read from the
image against the bytes extracted (goals: a ratio of at least 0.9, at most
1.05 times the bytes). Runs under Wine.
Usage (after scripts/build.sh test): scripts/bench_extract.py [MiB] [rounds]"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "harness"))
import winebox  # noqa: E402


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    rounds = sys.argv[2] if len(sys.argv) > 2 else "5"
    build = os.path.abspath(winebox.runnable_build(os.path.join(here, "..")))
    folder = os.path.join(build, "bench-extract")
    tree = os.path.join(folder, "tree", "casper")
    os.makedirs(tree, exist_ok=True)
    plain = os.path.join(tree, "vmlinuz")
    image = os.path.join(folder, "large.iso")
    if not os.path.exists(plain) or os.path.getsize(plain) != mib << 20:
        with open(plain, "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(1 << 20))
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", image, os.path.dirname(tree)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    winebox.use_build(build, "bench-prefix")
    winebox.layout({"D": (folder, "fixed")})
    exe = os.path.join(build, "tests", "isobench.exe")
    sys.exit(winebox.wine([exe, "D:\\large.iso", "casper/vmlinuz", "D:\\tree\\casper\\vmlinuz", "D:\\out",
                           rounds]).returncode)


if __name__ == "__main__":
    main()
