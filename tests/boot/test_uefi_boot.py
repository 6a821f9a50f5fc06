"""The UEFI chain started for real. A test live image of a family (as the
BIOS boot test's fixtures lay it out) that also carries Debian's shim,
signed GRUB, MOK manager and GRUB's modules lies on D: of a GPT disk laid
out as Windows 10 lays it out; the ESP holds the chain in Bootwick's folder,
taken from the image, with its grub.cfg; a firmware boot entry (written as
bcdedit leaves it, with BootNext) names shimx64.efi there, and no
removable-media loader lies on the ESP. QEMU starts OVMF, with Secure Boot
off and on (Microsoft's keys enrolled). A boot passes when the content of a
file inside the image, read by the RAM disk after it found and loop-mounted
the image named on the kernel command line, arrives on the serial console,
with the family's parameters on that command line and the kernel's word on
Secure Boot as it was. Two rows show where Debian's signed GRUB reads another
grub.cfg before the chain's own.

Skipped (exit 77, with the reason) without QEMU and the disk tools
(scripts/setup.sh installs those)."""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import uuid

import winebox
from bootwick import drive_serial

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bootdisk  # noqa: E402
import test_boot  # noqa: E402
import uefidisk  # noqa: E402

ENTRY_FOLDER = "EFI/5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15"
ENTRY_PATH = "\\" + ENTRY_FOLDER.replace("/", "\\") + "\\shimx64.efi"
IMAGE = "live.iso"
FAMILIES = {name: (files, label, parameters) for name, files, label, parameters in test_boot.FAMILIES}

# A grub.cfg of someone else's, where Debian's signed GRUB looks before
# $cmdpath: it says so and powers off.
OTHER_CFG = b"echo OTHER-GRUB-CFG\nhalt\n"
OTHER = "OTHER-GRUB-CFG"

# name, family, D:'s file system, Secure Boot, files laid beside the chain
# ("ESP" or "D" -> {path: bytes}), what must happen.
CASES = [
    ("casper, NTFS", "casper 2020", "ntfs", False, {}, "boots"),
    ("casper, FAT32", "casper 2020", "fat32", False, {}, "boots"),
    ("Debian live, NTFS", "Debian live", "ntfs", False, {}, "boots"),
    ("Debian live, FAT32", "Debian live", "fat32", False, {}, "boots"),
    ("casper, FAT32, Secure Boot", "casper 2020", "fat32", True, {}, "boots"),
    ("Debian live, FAT32, Secure Boot", "Debian live", "fat32", True, {}, "boots"),
    # The signed GRUB refuses to load a module under Secure Boot: without
    # ntfs.mod it cannot read the image's partition.
    ("casper, NTFS, Secure Boot", "casper 2020", "ntfs", True, {}, "insmod refused"),
    # GRUB's built-in configuration reads $prefix/grub.cfg instead where its
    # prefix, \EFI\debian of its own ESP, exists (Debian installed beside Windows)...
    ("Debian's folder on the ESP", "casper 2020", "fat32", True, {"ESP": {"EFI/debian/grub.cfg": OTHER_CFG}},
     "another grub.cfg"),
    # ... and otherwise /boot/grub/grub.cfg of the first partition it can read
    # that holds /.disk/info (an extracted live image, a live USB stick).
    ("/.disk/info on FAT32 D:", "casper 2020", "fat32", True,
     {"D": {".disk/info": b"Other Live 1.0\n", "boot/grub/grub.cfg": OTHER_CFG}}, "another grub.cfg"),
]

GRUB_CFG = """set timeout=0
{insmod}search --no-floppy --fs-uuid --set=isodev {uuid}
loopback loop ($isodev)/{name}
linux (loop)/{kernel} {parameters}
initrd {initrds}
boot
"""


def grub_cfg(fs_uuid, name, kernel, initrds, parameters, ntfs):
    """The chain's grub.cfg, as the install writes it (LF line ends)."""
    return GRUB_CFG.format(insmod="insmod $cmdpath/x86_64-efi/ntfs.mod\n" if ntfs else "", uuid=fs_uuid, name=name,
                           kernel=kernel, initrds=" ".join("(loop)/" + i for i in initrds), parameters=parameters)


def _content(data):
    if isinstance(data, bytes):
        return data
    with open(data, "rb") as f:
        return f.read()


def chain_files(image_files, grub_cfg_text, ntfs):
    """{ESP path: bytes} of the chain in Bootwick's folder, picked out of
    the image's files (path -> bytes or host file; names matched without
    regard to case): shim and GRUB when the image carries both, else its
    removable-media loader as GRUB; the MOK manager when present; ntfs.mod
    when the image lies on NTFS."""
    by_name = {path.lower(): data for path, data in image_files.items()}
    loader, grub = by_name.get("efi/boot/bootx64.efi"), by_name.get("efi/boot/grubx64.efi")
    chain = {ENTRY_FOLDER + "/grub.cfg": grub_cfg_text.encode()}
    if grub is not None:
        chain[ENTRY_FOLDER + "/shimx64.efi"] = _content(loader)
        chain[ENTRY_FOLDER + "/grubx64.efi"] = _content(grub)
    else:
        chain[ENTRY_FOLDER + "/grubx64.efi"] = _content(loader)
    if "efi/boot/mmx64.efi" in by_name:
        chain[ENTRY_FOLDER + "/mmx64.efi"] = _content(by_name["efi/boot/mmx64.efi"])
    if ntfs:
        chain[ENTRY_FOLDER + "/x86_64-efi/ntfs.mod"] = _content(by_name["boot/grub/x86_64-efi/ntfs.mod"])
    return chain


def reason_to_skip():
    missing = bootdisk.missing_tools()
    if missing:
        return "missing %s (scripts/setup.sh installs them)" % ", ".join(missing)
    return None


# What Debian's kernel says of Secure Boot, as the RAM disk reads it from the kernel's log.
KERNEL_SAYS = {True: "Kernel is locked down from EFI Secure Boot", False: "secureboot: Secure boot disabled"}


def grub_errors(console):
    """GRUB's errors, less those of its built-in configuration's look for
    /.disk/info, which no disk here holds."""
    return [e for e in re.findall(r"error: ([^\n]*)", console) if "disk/info" not in e and "disk/mini-info" not in e]


def outcome(console, entry, token, parameters, expected, secure_boot):
    """PASS, or what went otherwise, as the serial console shows it."""
    failed = re.search(r'BdsDxe: failed to (load|start) %s "[^"]*" from [^\n]*: ([^\n]*)' % entry, console)
    if failed:
        return "FAIL: the firmware could not %s the entry: %s" % failed.groups()
    started = re.findall(r'BdsDxe: starting (Boot[0-9A-F]{4}) "([^"]*)" from ([^\n]*)', console)
    if not started:
        return "FAIL: the firmware started nothing"
    if started[0][:2] != (entry, "Bootwick") or ENTRY_PATH not in started[0][2]:
        return "FAIL: the firmware started %s %r from %s" % started[0]
    if expected == "another grub.cfg":
        if bootdisk.FOUND in console:
            return "FAIL: the chain's grub.cfg was read"
        return "PASS: GRUB read it" if OTHER in console else "FAIL: GRUB read no other grub.cfg either"
    refused = "prohibited by secure boot policy" in console
    said = re.findall(r"BOOTTEST: cmdline ([^\n]*)", console)
    if expected == "insmod refused":
        if bootdisk.FOUND in console:
            return "FAIL: the image booted although GRUB cannot read NTFS here"
        return "PASS: GRUB: " + "; ".join(grub_errors(console)[:2]) if refused else "FAIL: no refused insmod"
    if bootdisk.FOUND + token not in console:
        errors = grub_errors(console)
        return "FAIL: " + ("GRUB: " + errors[0] if errors else said[-1] if said else "nothing arrived from the image")
    if not (said and parameters in said[-1]):
        return "FAIL: the command line %r lacks %r" % (said[-1] if said else "", parameters)
    kernel = re.findall(r"BOOTTEST: kernel: ([^\n]*)", console)
    if not (kernel and KERNEL_SAYS[secure_boot] in kernel[-1]):
        return "FAIL: the kernel said %r, not %r" % (kernel[-1] if kernel else "", KERNEL_SAYS[secure_boot])
    return "PASS"


class BootTheUefiChain(unittest.TestCase):

    results = []  # (case, expected, result with the seconds it took to lay the disk out and boot it)
    seconds = []

    @classmethod
    def setUpClass(cls):
        cls.began = time.time()
        cache = os.path.join(winebox.build_dir(), "boot-cache")
        cls.kernel, cls.initrd = bootdisk.kernel_and_ramdisk(cache)
        cls.firmware = uefidisk.fetch(cache)

    @classmethod
    def tearDownClass(cls):
        print("\nUEFI boot table:", file=sys.stderr)
        for row in cls.results:
            print("  %-34s %-17s %s" % row, file=sys.stderr)
        print("  the boots together: %.0f s; the test: %.0f s" % (
            sum(cls.seconds), time.time() - cls.began), file=sys.stderr)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="uefi-boot-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_the_kernel_and_the_chain_are_signed_for_secure_boot(self):
        # Secure Boot takes shim only as Microsoft signed it, GRUB and the kernel only as Debian did.
        self.assertEqual(["Microsoft Corporation UEFI CA"], uefidisk.signers(self.firmware.shim))
        self.assertEqual(["Debian Secure Boot CA"], uefidisk.signers(self.firmware.grub))
        self.assertEqual(["Debian Secure Boot CA"], uefidisk.signers(self.kernel))

    def test_the_chain_boots_the_image(self):
        for name, family, fs, secure_boot, planted, expected in CASES:
            with self.subTest(case=name):
                files, label, parameters = FAMILIES[family]
                token = "image content " + uuid.uuid4().hex
                inside = uefidisk.image_files(self.firmware, self.kernel, self.initrd, files)
                image = os.path.join(self.tmp, IMAGE)
                bootdisk.make_iso(image, token, inside, label)
                d = uefidisk.Volume(fs, test_boot.serial(fs, "d"), dict(planted.get("D", {}), **{IMAGE: image}),
                                    label="DATA")
                c = uefidisk.Volume("ntfs", drive_serial("c"), {"Windows/System32/ntoskrnl.exe": b"stand-in"},
                                    label="Windows")
                kernel = next(path for path, f in files.items() if f == "K")
                initrds = [path for path, f in files.items() if f == "I"]
                cfg = grub_cfg(d.grub_uuid(), IMAGE, kernel, initrds, parameters, fs == "ntfs")
                esp = dict(planted.get("ESP", {}), **chain_files(inside, cfg, fs == "ntfs"))
                started = time.time()
                entry, console = uefidisk.boot(self.firmware, esp, [c, d], ENTRY_PATH, secure_boot)
                seconds = time.time() - started
                result = outcome(console, entry, token, parameters, expected, secure_boot)
                self.seconds.append(seconds)
                self.results.append((name, expected, "%s (%.0f s)" % (result, seconds)))
                if not result.startswith("PASS"):
                    with open(os.path.join(winebox.build_dir(), "uefi-boot-%s.log" % re.sub(r"\W+", "_", name)),
                              "w") as f:
                        f.write(console)
                self.assertTrue(result.startswith("PASS"), result + ": serial console kept in build folder")


if __name__ == "__main__":
    reason = reason_to_skip()
    if reason:
        print("SKIPPED: UEFI boot test: " + reason)
        sys.exit(77)
    unittest.main(verbosity=2)
