#!/usr/bin/env python3
"""Prints the release's size and each section's share of it. Built with
stand-in GRUB4DOS files, the figure is corrected to the real files' sizes.

Usage: scripts/release_size.py [build/release/Bootwick.exe]"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "harness"))
import pe  # noqa: E402

GOAL = 600 * 1024
# GRUB4DOS 0.4.4 as released (grldr, grldr.mbr): what a release embeds at least.
REAL_PAYLOAD = {"grldr": 217769, "grldr.mbr": 9216}


def stand_in_shortfall(exe):
    """Bytes missing from the payload where the build embedded stand-ins."""
    payload = os.path.join(os.path.dirname(exe), "generated", "payload")
    missing = 0
    for name, real in REAL_PAYLOAD.items():
        path = os.path.join(payload, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read(17) == b"BOOTWICK STAND-IN":
                    missing += real - os.path.getsize(path)
    return missing


def main(argv):
    exe = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(here, "..", "build", "release", "Bootwick.exe"))
    image = pe.Image(exe)
    size = os.path.getsize(exe)
    print("release: %s, %d bytes (%.0f KB)" % (exe, size, size / 1024))
    for name, _, _, _, raw_size in sorted(image.sections, key=lambda s: -s[4]):
        print("  %-10s %8d bytes %5.1f%%" % (name, raw_size, 100.0 * raw_size / size))
    headers = size - sum(s[4] for s in image.sections)
    print("  %-10s %8d bytes %5.1f%%" % ("(headers)", headers, 100.0 * headers / size))
    shortfall = stand_in_shortfall(exe)
    if shortfall:
        print("stand-in GRUB4DOS files embedded: with the real ones %d bytes (%.0f KB)"
              % (size + shortfall, (size + shortfall) / 1024))
    total = size + shortfall
    print("size goal %d KB: %s" % (GOAL // 1024, "met" if total <= GOAL else "MISSED by %d bytes" % (total - GOAL)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
