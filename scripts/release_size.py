#!/usr/bin/env python3
"""Prints the release's size and each section's share of it, and the size it
has with the GRUB4DOS 0.4.4 release files (227 KB) in place of whatever the
build embedded (stand-in files, or another GRUB4DOS build): the figure the
size goal is about. The files are embedded LZNT1-compressed, so that figure
is an estimate: a 0.4.4 file counted at the ratio its embedded counterpart
compressed at.

Usage: scripts/release_size.py [build/release/Bootwick.exe]"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "harness"))
import pe  # noqa: E402

GOAL = 500 * 1024
# GRUB4DOS 0.4.4 as released on 2009-03-31 (grldr, grldr.mbr).
REAL_PAYLOAD = {"grldr": 217769, "grldr.mbr": 9216}


def payload_difference(exe):
    """Bytes the 0.4.4 release files would take, compressed, more than the embedded ones."""
    payload = os.path.join(os.path.dirname(exe), "generated", "payload")
    difference = 0
    for name, real in REAL_PAYLOAD.items():
        given = os.path.getsize(os.path.join(payload, name))
        embedded = os.path.getsize(os.path.join(payload, name + ".lznt1"))
        difference += round(real * embedded / given) - embedded
    return difference


def main(argv):
    exe = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(here, "..", "build", "release", "Bootwick.exe"))
    image = pe.Image(exe)
    size = os.path.getsize(exe)
    print("release: %s, %d bytes (%.0f KB)" % (exe, size, size / 1024))
    for name, _, _, _, raw_size in sorted(image.sections, key=lambda s: -s[4]):
        print("  %-10s %8d bytes %5.1f%%" % (name, raw_size, 100.0 * raw_size / size))
    headers = size - sum(s[4] for s in image.sections)
    print("  %-10s %8d bytes %5.1f%%" % ("(headers)", headers, 100.0 * headers / size))
    total = size + payload_difference(exe)
    print("with the GRUB4DOS 0.4.4 release files (estimated): %d bytes (%.0f KB)" % (total, total / 1024))
    print("size goal %d KB: %s" % (GOAL // 1024, "met" if total <= GOAL else "MISSED by %d bytes" % (total - GOAL)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
