"""A real Debian 12 live image, made as Debian makes its own: live-build
(lb config, lb build) from Debian's packages, with live-boot and a squashfs
root, ntfs-3g in the RAM disk (live-boot mounts an NTFS partition with it
to find the image named by findiso=), Debian's signed shim and GRUB in
EFI/boot and isolinux for BIOS PCs. No desktop: a unit of its own tells the
serial port what the root is and that the live user exists, then powers off.
Built once into the build folder's boot-cache, named by its recipe."""
import glob
import hashlib
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bootdisk  # noqa: E402

MIRROR = "http://deb.debian.org/debian"
SECURITY_MIRROR = "http://deb.debian.org/debian-security"
LB_CONFIG = [
    "--distribution", "bookworm", "--archive-areas", "main", "--parent-archive-areas", "main",
    "--mirror-bootstrap", MIRROR, "--mirror-chroot", MIRROR, "--mirror-binary", MIRROR,
    "--mirror-chroot-security", SECURITY_MIRROR, "--mirror-binary-security", SECURITY_MIRROR,
    "--binary-images", "iso-hybrid", "--bootloaders", "grub-efi,syslinux", "--uefi-secure-boot", "enable",
    "--debian-installer", "none", "--memtest", "none", "--apt-recommends", "false", "--apt-indices", "false",
    "--firmware-binary", "false", "--firmware-chroot", "false", "--chroot-squashfs-compression-type", "gzip",
    "--iso-volume", "Bootwick live 12", "--iso-application", "Bootwick test live system",
    "--bootappend-live", "boot=live components quiet splash",
]
PACKAGES = ["live-boot", "live-boot-initramfs-tools", "live-config", "live-config-systemd", "systemd-sysv",
            "user-setup", "sudo", "ntfs-3g", "util-linux"]

# What the live system says on the serial port once it is up.
SAYS = "BOOTWICK-LIVE: "
REPORT = r"""#!/bin/sh
# The boot entry's command line names no console: the serial port itself.
exec >/dev/ttyS0 2>&1
root=$(findmnt -n -o FSTYPE,SOURCE / | tr -s ' ' ':')
squashfs=$(findmnt -n -t squashfs -o TARGET | head -n 1)
loop=$(findmnt -n -t squashfs -o SOURCE | head -n 1)
from=$(losetup -n -O BACK-FILE "$loop" 2>/dev/null)
medium=$(findmnt -n -o SOURCE /run/live/medium)
iso=$(losetup -n -O BACK-FILE "$medium" 2>/dev/null)
# The firmware's word on Secure Boot: the last byte of its variable.
secureboot=bios
if [ -d /sys/firmware/efi ]; then
  secureboot=$(od -An -tu1 -j4 -N1 /sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c \
    2>/dev/null | tr -d ' ')
fi
echo "SAYSroot=$root squashfs=$squashfs from=$from iso=${iso:-none} user=$(id user 2>&1 | tr ' ' ',')" \
  "secureboot=${secureboot:-none} cmdline=$(cat /proc/cmdline)"
sync
poweroff -f
""".replace("SAYS", SAYS)
UNIT = """[Unit]
Description=Tell the serial port what this live system runs on
After=live-config.service systemd-user-sessions.service

[Service]
Type=oneshot
ExecStart=/usr/local/sbin/bootwick-live-report

[Install]
WantedBy=multi-user.target
"""
INCLUDES = {
    "usr/local/sbin/bootwick-live-report": REPORT,
    "etc/systemd/system/bootwick-live-report.service": UNIT,
}

# The least size of the padded image: a desktop image's.
DESKTOP_SIZE = 3 << 30


def recipe():
    """Everything the image is made from, as text: a change makes a new image."""
    return "\n".join([" ".join(LB_CONFIG), " ".join(PACKAGES)] + ["%s\n%s" % item for item in sorted(INCLUDES.items())])


def missing_tools():
    return [t for t in ("lb", "debootstrap", "mksquashfs", "xorriso") if not shutil.which(t)]


def image(cache):
    """The path of the live image (an ISO hybrid image), built once into
    `cache`/live; prints how long a build took."""
    folder = os.path.join(cache, "live")
    with bootdisk.cache_locked(folder):
        path = os.path.join(folder, "debian-live-%s.iso" % hashlib.sha1(recipe().encode()).hexdigest()[:12])
        if not os.path.exists(path):
            started = time.time()
            _build(folder, path)
            print("live image built in %.0f s: %s (%d bytes)" % (time.time() - started, path, os.path.getsize(path)))
        return path


def _build(folder, path):
    work = tempfile.mkdtemp(prefix="live-build-", dir=folder)
    try:
        bootdisk.run(["lb", "config"] + LB_CONFIG, cwd=work)
        with open(os.path.join(work, "config/package-lists/bootwick.list.chroot"), "w") as f:
            f.write("\n".join(PACKAGES) + "\n")
        for inside, text in INCLUDES.items():
            target = os.path.join(work, "config/includes.chroot", inside)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w") as f:
                f.write(text)
            os.chmod(target, 0o755 if "/sbin/" in inside else 0o644)
        wants = os.path.join(work, "config/includes.chroot/etc/systemd/system/multi-user.target.wants")
        os.makedirs(wants)
        os.symlink("../bootwick-live-report.service", os.path.join(wants, "bootwick-live-report.service"))
        log = os.path.join(folder, "lb-build.log")
        with open(log, "wb") as out:
            built = bootdisk.subprocess.run(["lb", "build"], cwd=work, stdout=out, stderr=bootdisk.subprocess.STDOUT)
        made = os.path.join(work, "live-image-amd64.hybrid.iso")
        if built.returncode != 0 or not os.path.exists(made):
            raise RuntimeError("lb build failed (exit %d): see %s" % (built.returncode, log))
        shutil.move(made, path + ".tmp")
        os.rename(path + ".tmp", path)
        for old in glob.glob(os.path.join(folder, "debian-live-*.iso")):
            if old != path:
                os.unlink(old)  # an earlier recipe's
    finally:
        # lb build leaves nothing mounted when it ends, but a chroot still
        # mounted must never be removed with the host's /proc and /dev in it.
        bootdisk.run(["lb", "clean", "--purge"], cwd=work, check=False)
        mounted = [line.split()[1] for line in open("/proc/mounts") if line.split()[1].startswith(work + "/")]
        if mounted:
            raise RuntimeError("left mounted, not removed: %s" % ", ".join(mounted))
        shutil.rmtree(work, True)


def padded(source, path, size=DESKTOP_SIZE):
    """A copy of the image at `path`, zeros after its own bytes up to `size`
    (the zeros not written: a sparse file)."""
    shutil.copy(source, path)
    os.truncate(path, max(size, os.path.getsize(source)))
    return path


def main(argv):
    """`liveimage.py prepare CACHE`: builds the image before the tests that
    boot it start; exit 77 where it cannot be built."""
    if len(argv) != 3 or argv[1] != "prepare":
        print("usage: liveimage.py prepare CACHE", file=sys.stderr)
        return 2
    missing = missing_tools() + bootdisk.missing_tools()
    if missing:
        print("SKIPPED: the live image needs %s (scripts/setup.sh installs them)" % ", ".join(missing))
        return 77
    if os.geteuid() != 0:
        print("SKIPPED: live-build runs as root only")
        return 77
    print("live image:", image(argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
