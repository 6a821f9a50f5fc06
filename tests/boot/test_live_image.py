"""A real Debian 12 live image (liveimage.py: live-build from Debian's
packages, its squashfs root, live-boot, Debian's signed shim, GRUB and
kernel), padded to a desktop image's size, installed under Wine as a user
installs it and booted to the live system itself on a PC with 4 GiB: on a
BIOS PC through GRUB4DOS (the image's kernel and RAM disk copied out of it),
on a UEFI PC through the image's own chain, Secure Boot off and on. The
image lies on a second disk of its own (D:), made once per file system and
shared by the rows, each boot's writes kept apart. A boot passes when the
live system says on the serial port that its root is an overlay over the
image's squashfs, that live-boot found the image by the name the entry gave
it, and that the live user exists. Secure Boot with the image on NTFS is
refused with its text before anything changes.

Skipped (exit 77, with the reason) without QEMU, the disk tools and
live-build (scripts/setup.sh installs those), or when not run as root."""
import os
import re
import sys
import time
import unittest

import winebox
from bootwick import STARTS_ONCE, BootwickTestCase, drive_serial, read, rows, sharded

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bootdisk  # noqa: E402
import liveimage  # noqa: E402
import test_boot  # noqa: E402
import test_uefi_boot  # noqa: E402
import uefidisk  # noqa: E402

IMAGE = test_uefi_boot.IMAGE
# What the program must choose for the image: the kernel of its first
# isolinux entry, and the entry's parameters with the one that names the image.
KERNEL = "/live/vmlinuz"
PARAMETERS = "boot=live findiso=/%s components quiet splash" % IMAGE
# A real live system starting under software emulation.
BOOT_SECONDS = 900

# name, firmware, D:'s file system, Secure Boot, what must happen. Ordered so
# that each of the three parts (rows()) needs one file system's disk only.
CASES = [
    ("BIOS, NTFS", "bios", "ntfs", False, "boots"),
    ("BIOS, FAT32", "bios", "fat32", False, "boots"),
    ("UEFI, FAT32, Secure Boot", "uefi", "fat32", True, "boots"),
    ("UEFI, NTFS", "uefi", "ntfs", False, "boots"),
    ("UEFI, FAT32", "uefi", "fat32", False, "boots"),
    ("UEFI, NTFS, Secure Boot", "uefi", "ntfs", True, "refused"),
]

SAID = re.compile(re.escape(liveimage.SAYS) + r"[^\n]*\n")
UEFI_STOPS = [SAID] + uefidisk.STOPS[1:]


def reason_to_skip():
    missing = bootdisk.missing_tools() + liveimage.missing_tools()
    if missing:
        return "missing %s (scripts/setup.sh installs them)" % ", ".join(missing)
    if os.geteuid() != 0:
        return "live-build runs as root only"
    return test_boot.reason_to_skip()


def last_lines(console, count=3):
    lines = [line.strip() for line in console.splitlines() if line.strip()]
    return " | ".join(line[:600] for line in lines[-count:])


def outcome(console, secure_boot):
    """PASS, or what went otherwise, as the serial console shows it.
    `secure_boot` is what the firmware must say of it: None on a BIOS PC."""
    said = re.findall(re.escape(liveimage.SAYS) + r"([^\n]*)", console)
    if not said:
        errors = test_uefi_boot.grub_errors(console) + re.findall(r"Error \d+: [A-Za-z ,]+", console)
        return "FAIL: " + ("; ".join(e.strip() for e in errors) if errors else "the live system said nothing")
    words, _, cmdline = said[-1].partition(" cmdline=")
    facts = dict(word.split("=", 1) for word in words.split() if "=" in word)
    facts["cmdline"] = cmdline.strip()
    wrong = [key for key, good in [
        ("root", facts.get("root", "").startswith("overlay:")),
        ("squashfs", facts.get("squashfs") == "/run/live/rootfs/filesystem.squashfs"),
        ("from", facts.get("from") == "/run/live/medium/live/filesystem.squashfs"),
        ("iso", facts.get("iso") == "/run/live/findiso/" + IMAGE),
        ("user", "(user)" in facts.get("user", "")),
        ("secureboot", facts.get("secureboot") == {None: "bios", False: "0", True: "1"}[secure_boot]),
        ("cmdline", PARAMETERS in facts["cmdline"]),
    ] if not good]
    return "FAIL: " + ", ".join("%s=%s" % (key, facts.get(key)) for key in wrong) if wrong else "PASS"


def kernel_line(config, keyword):
    """The first kernel line of a menu.lst ("kernel") or grub.cfg ("linux")."""
    found = re.search(r"^\s*%s\s+([^\n]*)" % keyword, config.decode("latin-1"), re.M)
    return found.group(1).replace('"', "").strip() if found else ""  # GRUB's words each quoted


class BootTheRealLiveImage(test_boot.BiosInstall, test_uefi_boot.UefiInstall, BootwickTestCase):

    results = []  # (row, the install's answer, the kernel line, the result, the last serial lines)

    @classmethod
    def setUpClass(cls):
        cls.began = time.time()
        cache = os.path.join(winebox.build_dir(), "boot-cache")
        cls.live = liveimage.image(cache)
        cls.firmware = uefidisk.fetch(cache)

    @classmethod
    def tearDownClass(cls):
        print("\nreal live image boot table:", file=sys.stderr)
        names = [case[0] for case in CASES]
        for row in sorted(cls.results, key=lambda row: names.index(row[0])):
            print("  %-25s %s\n    answer: %s\n    kernel line: %s\n    serial: %s" % (row[0], row[3], row[1], row[2],
                                                                                   row[4]), file=sys.stderr)
        print("  the test: %.0f s" % (time.time() - cls.began), file=sys.stderr)

    def setUp(self):
        super().setUp()
        self.data_disks = {}
        self.addCleanup(winebox.clean_drive_c)  # a BIOS install's files

    def data_disk(self, fs):
        """D:'s disk for the file system, made once: the image padded as the
        install saw it alone on one partition."""
        if fs not in self.data_disks:
            folder = self.folder("image-" + fs)
            os.symlink(self.live, os.path.join(folder, IMAGE))
            part = bootdisk.Partition(fs, folder, label="DRIVE_D", size_mb=(liveimage.DESKTOP_SIZE >> 20) + 128,
                                      serial=test_boot.serial(fs, "d"), grown={IMAGE: liveimage.DESKTOP_SIZE})
            path = os.path.join(self.tmp, "data-%s.img" % fs)
            started = time.time()
            bootdisk.make_disk(path, [part])
            print("%s disk with the image made in %.0f s" % (fs, time.time() - started), file=sys.stderr)
            self.data_disks[fs] = path
        return self.data_disks[fs]

    def boot_bios(self, fs, image):
        """Installs on C: with the image on D:; boots from C:'s disk."""
        drives = self.install_bios([["c"], ["d"]], "c", "d", IMAGE, fs=fs, image=image)
        menu = read(os.path.join(drives["c"], "menu.lst"))
        entry = bootdisk.entry_index(menu, IMAGE)
        line = kernel_line(menu.split(b"title " + IMAGE.encode(), 1)[1], "kernel")
        system = os.path.join(self.tmp, "disk0.img")
        parts = self.partitions(["c"], drives, fs)
        parts[0].size_mb = 256  # the real kernel and RAM disk copied out of the image
        bootdisk.make_disk(system, parts)
        bootdisk.put_boot_track(system, os.path.join(drives["c"], "grldr.mbr"))
        data = self.data_disk(fs)
        winebox.clean_drive_c()
        console = bootdisk.Boot([system], entry, entry_title=IMAGE, timeout=BOOT_SECONDS, memory_mb=4096,
                                found=liveimage.SAYS, shared=[data]).run()
        os.unlink(system)
        os.unlink(os.path.join(drives["d"], IMAGE))  # the next row has a copy of its own
        return "操作成功", line, console

    def boot_uefi(self, fs, secure_boot, image, refused):
        """Installs on D:; boots the firmware entry it made."""
        status, d, esp, store = self.install_uefi(image, fs, secure_boot)
        os.unlink(os.path.join(d, IMAGE))  # D: is the shared disk
        if refused:
            self.assertEqual(test_uefi_boot.REFUSED, status)
            self.assertEqual(["EFI/Microsoft/Boot/bootmgfw.efi"], test_uefi_boot.files_below(esp))
            self.assertEqual(winebox.UEFI_STORE, read(store))
            return status, "", ""
        self.assertEqual(STARTS_ONCE, status, self.standin_trace())
        entry = winebox.firmware_entries(read(store))[-1]
        self.assertEqual((test_uefi_boot.DESCRIPTION, test_uefi_boot.ENTRY_PATH), entry[1:])
        esp_files = {path: read(os.path.join(esp, *path.split("/"))) for path in test_uefi_boot.files_below(esp)}
        config = [content for path, content in esp_files.items() if path.endswith("grub.cfg")]
        line = kernel_line(config[0], "linux") if config else ""
        c = uefidisk.Volume("ntfs", drive_serial("c"), {"Windows/System32/ntoskrnl.exe": b"stand-in"},
                            label="Windows")
        boot_next = winebox.boot_sequence(read(store)) == [entry[0]]
        _, console = uefidisk.boot(self.firmware, esp_files, [c], entry[2], secure_boot, boot_next,
                                   description=entry[1], timeout=BOOT_SECONDS, memory_mb=4096, stops=UEFI_STOPS,
                                   shared=[self.data_disk(fs)])
        return status, line, console

    @sharded(3)
    def test_the_installed_entry_boots_the_live_system(self):
        for name, firmware, fs, secure_boot, expected in rows(CASES):
            with self.subTest(case=name):
                image = liveimage.padded(self.live, os.path.join(self.tmp, IMAGE))
                self.assertGreaterEqual(os.path.getsize(image), liveimage.DESKTOP_SIZE)
                started = time.time()
                if firmware == "bios":
                    status, line, console = self.boot_bios(fs, image)
                else:
                    status, line, console = self.boot_uefi(fs, secure_boot, image, expected == "refused")
                if expected == "refused":
                    self.results.append((name, status, "", "PASS: refused", ""))
                    continue
                result = outcome(console, secure_boot if firmware == "uefi" else None)
                # The BIOS entry starts a copy of the kernel, made by the install.
                if result == "PASS" and firmware == "uefi" and "(loop)" + KERNEL + " " not in line:
                    result = "FAIL: the entry's kernel line %r starts no %r" % (line, KERNEL)
                self.results.append((name, status, line, "%s (%.0f s)" % (result, time.time() - started),
                                     last_lines(console)))
                if result != "PASS":
                    bootdisk.keep_console(winebox.build_dir(), "live-boot", name, console)
                self.assertEqual("PASS", result, "serial console kept in build folder")


if __name__ == "__main__":
    reason = reason_to_skip()
    if reason:
        print("SKIPPED: real live image boot test: " + reason)
        sys.exit(77)
    unittest.main(verbosity=2)
