#!/usr/bin/env python3
"""Compresses a file in LZNT1, the format ntdll's RtlDecompressBuffer
decompresses on every Windows since 2000, after its size (4 bytes, little
endian) and padded to whole chunks: the form the GRUB4DOS files are
embedded in.

Usage: lznt1.py IN OUT

LZNT1 holds 4096-byte chunks, each after a 2-byte header (its stored size
less one, bits 12-14 set, bit 15 when compressed). A compressed chunk is
groups of a flag byte and eight items, bit i of the flags set where item i
is a back-reference: 2 bytes, the distance less one in the high bits and
the length less three in the low ones; the distance takes as many bits as
reach back to the chunk's start (at least 4), the length the rest."""
import struct
import sys

CHUNK = 4096
# Back-references tried per position: the nearest ones.
CANDIDATES = 64


def distance_bits(position):
    """Bits of the distance in a back-reference at this position of its chunk."""
    bits = 4
    while (1 << bits) < position:
        bits += 1
    return bits


def compress_chunk(data):
    out = bytearray()
    seen = {}  # three bytes -> the positions they start at, in order
    position = 0
    while position < len(data):
        flags_at = len(out)
        out.append(0)
        for bit in range(8):
            if position == len(data):
                break
            bits = distance_bits(position)
            longest = min((1 << (16 - bits)) + 2, len(data) - position)
            length, distance = 0, 0
            for start in reversed(seen.get(data[position:position + 3], [])[-CANDIDATES:]):
                if position - start > 1 << bits:
                    break
                n = 3
                while n < longest and data[start + n] == data[position + n]:
                    n += 1
                if n > length:
                    length, distance = n, position - start
                    if n == longest:
                        break
            if length:
                out[flags_at] |= 1 << bit
                out += struct.pack("<H", (distance - 1) << (16 - bits) | (length - 3))
            else:
                length = 1
                out.append(data[position])
            for p in range(position, position + length):
                seen.setdefault(data[p:p + 3], []).append(p)
            position += length
    return bytes(out)


def compress(data):
    # Every chunk whole: the input is padded with zeros to a chunk's
    # multiple (its own size comes first), so that no chunk is shorter than
    # 4096 bytes, the size every decompressor of the format takes.
    out = bytearray(struct.pack("<I", len(data)))
    data += bytes(-len(data) % CHUNK)
    for at in range(0, len(data), CHUNK):
        chunk = data[at:at + CHUNK]
        packed = compress_chunk(chunk)
        if len(packed) < len(chunk):
            out += struct.pack("<H", 0xB000 | (len(packed) - 1)) + packed
        else:
            out += struct.pack("<H", 0x3000 | (len(chunk) - 1)) + chunk
    return bytes(out)


def main(argv):
    with open(argv[1], "rb") as f:
        data = f.read()
    with open(argv[2], "wb") as f:
        f.write(compress(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
