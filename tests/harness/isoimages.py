"""Images for the ISO 9660 reader tests, built with xorriso into a folder of
the build: Rock Ridge, Joliet only, plain level 1, one over 4 GiB (sparse),
one with a file in two extents, and damaged copies with bytes patched.

    isoimages.py build FOLDER          builds the images (again when this file changed)
    isoimages.py run FOLDER EXE...     builds, maps D: to the folder, runs EXE under Wine
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SECTOR = 2048
FOUR_GIB = 4 << 30
LABEL = "BOOTWICK_TEST"
LONG_NAME = "a-very-long-rock-ridge-name-" + "x" * 200 + ".txt"
BIG_FILES = 400  # enough directory records to fill several sectors


def content(size, seed):
    """The bytes the tests expect: byte i is (i * 31 + seed) % 251."""
    return bytes((i * 31 + seed) % 251 for i in range(size))


# path in the image -> (size, seed)
FILES = {
    "casper/vmlinuz": (10000, 1),
    "casper/initrd.lz": (5000, 2),
}


def write_tree(root, extra=()):
    for path, (size, seed) in FILES.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content(size, seed))
    os.makedirs(os.path.join(root, "isolinux"), exist_ok=True)
    with open(os.path.join(root, "isolinux", "isolinux.cfg"), "w") as f:
        f.write("label live\n  kernel /casper/vmlinuz\n  append boot=casper initrd=/casper/initrd.lz quiet\n")
    big = os.path.join(root, "big")
    os.makedirs(big, exist_ok=True)
    for i in range(BIG_FILES):
        open(os.path.join(big, "file-with-a-longer-name-%03d.txt" % i), "w").close()
    for name, data in extra:
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


def xorriso(out, tree, *options):
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", LABEL, "-o", out] + list(options) + [tree],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_image(out, files, label=LABEL, *options):
    """An image holding the files (path in the image -> bytes, or a size for
    a file of zeros, kept sparse until xorriso writes it), Rock Ridge names."""
    with tempfile.TemporaryDirectory() as work:
        for path, data in files.items():
            full = os.path.join(work, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                if isinstance(data, int):
                    f.truncate(data)
                else:
                    f.write(data)
        xorriso(out, work, "-R", *options)


# --- finding records in the primary tree, for patching ---------------------

def read_at(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def both32(value):
    return struct.pack("<I", value) + struct.pack(">I", value)


def root_record(path):
    """(lba, size) of the primary tree's root."""
    d = read_at(path, 16 * SECTOR + 156, 34)
    return struct.unpack_from("<I", d, 2)[0], struct.unpack_from("<I", d, 10)[0]


def records(path, lba, size):
    """(offset in the image, record bytes, plain name) of each record of a directory."""
    data = read_at(path, lba * SECTOR, size)
    out = []
    for sector in range(0, size, SECTOR):
        p = sector
        while p < min(sector + SECTOR, size) and data[p]:
            length = data[p]
            rec = data[p:p + length]
            name = rec[33:33 + rec[32]].decode("latin-1").split(";")[0].rstrip(".")
            out.append((lba * SECTOR + p, rec, name))
            p += length
    return out


def find_record(path, image_path):
    """(offset, record) of the primary tree's record for a '/'-separated path."""
    lba, size = root_record(path)
    found = None
    for part in image_path.split("/"):
        found = next((off, rec) for off, rec, name in records(path, lba, size) if name.lower() == part.lower())
        lba, size = struct.unpack_from("<I", found[1], 2)[0], struct.unpack_from("<I", found[1], 10)[0]
    return found


# --- the images -----------------------------------------------------------

def build_big(folder, source):
    """The Rock Ridge image grown sparse past 4 GiB, the kernel moved beyond it."""
    big = os.path.join(folder, "big.iso")
    shutil.copyfile(source, big)
    kernel_at = FOUR_GIB + 64 * SECTOR
    size, seed = FILES["casper/vmlinuz"]
    total = kernel_at + 16 * SECTOR * 8
    with open(big, "r+b") as f:
        f.truncate(total)
    patch(big, kernel_at, content(size, seed))
    offset, _ = find_record(big, "casper/vmlinuz")
    patch(big, offset + 2, both32(kernel_at // SECTOR))
    patch(big, 16 * SECTOR + 80, both32(total // SECTOR))


def build_multi_extent(folder, work):
    """Two files whose records are patched into one file of two extents: split = part one, then part two."""
    tree = os.path.join(work, "multi")
    write_tree(tree, [("split1", content(4096, 3)), ("split2", content(3000, 4))])
    out = os.path.join(folder, "multiextent.iso")
    xorriso(out, tree, "--norock", "-iso-level", "1")
    offset, rec = find_record(out, "split1")
    name_at = offset + 33 + rec[33:33 + rec[32]].index(b"1")
    patch(out, name_at, b"2")
    patch(out, offset + 25, bytes([rec[25] | 0x80]))
    # The same again with the last part flagged as continuing: nothing follows it.
    dangling = os.path.join(folder, "damaged-dangling-extent.iso")
    shutil.copyfile(out, dangling)
    offsets = [off for off, rec, name in records(out, *root_record(out)) if name.upper() == "SPLIT2"]
    last = offsets[-1]
    flags = read_at(dangling, last + 25, 1)[0]
    patch(dangling, last + 25, bytes([flags | 0x80]))


def build_damaged(folder, source):
    """Copies of the Rock Ridge image, each with one fault."""
    def variant(name, change):
        out = os.path.join(folder, "damaged-%s.iso" % name)
        shutil.copyfile(source, out)
        change(out)

    root_lba, _ = root_record(source)
    casper, casper_rec = find_record(source, "casper")
    kernel, kernel_rec = find_record(source, "casper/vmlinuz")
    long_off, long_rec = next((off, rec) for off, rec, name in records(source, *root_record(source))
                              if rec[32] > 1 and rec.find(b"CE\x1c\x01") >= 0)
    ce_at = long_rec.find(b"CE\x1c\x01")
    nm_at = kernel_rec.find(b"NM")

    variant("not-iso", lambda p: patch(p, 16 * SECTOR + 1, b"XXXXX"))
    variant("record-length", lambda p: patch(p, casper, bytes([20])))
    variant("past-end", lambda p: patch(p, kernel + 2, both32(0x00FFFFFF)))
    variant("zero-size-dir", lambda p: patch(p, casper + 10, both32(0)))
    variant("loop", lambda p: patch(p, casper + 2, both32(root_lba)))
    variant("name-length", lambda p: patch(p, kernel + 32, bytes([250])))
    variant("susp-length", lambda p: patch(p, kernel + nm_at + 2, bytes([2])))
    # The continuation points back at the record's own system use area.
    variant("ce-loop", lambda p: patch(p, long_off + ce_at + 4,
                                       both32(long_off // SECTOR) + both32(long_off % SECTOR + ce_at) +
                                       both32(len(long_rec) - ce_at)))
    variant("root-past-end", lambda p: patch(p, 16 * SECTOR + 156 + 2, both32(0x00FFFFFF)))

    def truncate(p):
        with open(p, "r+b") as f:
            f.truncate(struct.unpack_from("<I", kernel_rec, 2)[0] * SECTOR)
    variant("truncated", truncate)


def build(folder):
    stamp = os.path.join(folder, "stamp")
    me = os.path.abspath(__file__)
    if os.path.exists(stamp) and os.path.getmtime(stamp) >= os.path.getmtime(me):
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        write_tree(tree, [(LONG_NAME, b"long"), ("Mixed-Case Name.txt", b"mixed"), ("中文.txt", b"zh")])
        rock = os.path.join(folder, "rockridge.iso")
        xorriso(rock, tree, "-R")
        xorriso(os.path.join(folder, "joliet.iso"), tree, "--norock", "-J", "-joliet-long")
        os.unlink(os.path.join(tree, LONG_NAME))  # level 1 names would clash after cutting
        xorriso(os.path.join(folder, "plain.iso"), tree, "--norock", "-iso-level", "1")
        build_big(folder, rock)
        build_multi_extent(folder, work)
        build_damaged(folder, rock)
    open(stamp, "w").close()


def main(argv):
    if len(argv) >= 3 and argv[1] in ("build", "run"):
        folder = os.path.abspath(argv[2])
        build(folder)
        if argv[1] == "build":
            return 0
        import winebox
        winebox.layout({"D": (folder, "fixed")})
        os.environ["BOOTWICK_ISO_DIR"] = "D:\\"
        # A program that crashes under Wine may still end with 0: only the
        # report it writes at its very end counts.
        report = os.path.join(folder, "report.xml")
        if os.path.exists(report):
            os.unlink(report)
        code = winebox.wine(argv[3:] + ["--gtest_output=xml:D:\\report.xml"]).returncode
        if not os.path.exists(report):
            print("FAILED: the test program ended without its report (crashed?)")
            return 1
        return code
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
