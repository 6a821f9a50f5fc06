"""A virtual UEFI PC for the installed chain: Debian 12's shim (and Debian
11's shim 15.8 beside it), signed GRUB,
GRUB's modules and OVMF taken from their packages, live images that also
carry a UEFI boot chain, a GPT disk laid out as Windows 10 lays it out, a
firmware boot entry written into the firmware's variable store as bcdedit
leaves it, and QEMU booting it with the serial console read back."""
import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import uuid

import bootdisk
import pe

PACKAGES = ["shim-signed", "shim-helpers-amd64-signed", "grub-efi-amd64-signed", "grub-efi-amd64-bin", "ovmf",
            "grub-common", "systemd-boot-efi"]
# Debian 11's shim-signed: shim 15.8 built from its release tag, signed by
# Microsoft; fetched by its pool path and checked against the SHA-256 that
# bullseye's Packages index gives.
SHIM_15_8 = ("http://deb.debian.org/debian/pool/main/s/shim-signed/shim-signed_1.44~1+deb11u1+15.8-1~deb11u1_amd64.deb",
             "51ac9dcb20de7a4d2e026d8849debd4647c130eecc6804227a72c87e2c943ae4")

ESP_TYPE = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
MSR_TYPE = "E3C9E316-0B5C-4DB8-817D-F92DF00215AE"
BASIC_DATA_TYPE = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"
# The UEFI global variables' vendor GUID (Boot####, BootOrder, BootNext).
GLOBAL_VARIABLE = uuid.UUID("8BE4DF61-93CA-11D2-AA0D-00E098032B8C")


class Firmware:
    """The unpacked packages: shim, MOK manager, Debian-signed GRUB (the
    installed systems' and the optical media's build), GRUB's unsigned
    modules of the same version and its grub-mkimage, systemd-boot, and
    OVMF's firmware files."""

    def __init__(self, tree):
        self.shim = os.path.join(tree, "usr/lib/shim/shimx64.efi.signed")
        self.mok_manager = os.path.join(tree, "usr/lib/shim/mmx64.efi.signed")
        self.grub = os.path.join(tree, "usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed")
        self.cd_grub = os.path.join(tree, "usr/lib/grub/x86_64-efi-signed/gcdx64.efi.signed")
        self.mkimage = os.path.join(tree, "usr/bin/grub-mkimage")
        self.systemd_boot = os.path.join(tree, "usr/lib/systemd/boot/efi/systemd-bootx64.efi")
        self.modules = os.path.join(tree, "usr/lib/grub/x86_64-efi")
        self.ovmf = os.path.join(tree, "usr/share/OVMF")
        self.shim_15_8 = os.path.join(os.path.dirname(tree), "shim-15.8-tree", "usr/lib/shim/shimx64.efi.signed")

    def code_and_vars(self, secure_boot):
        """OVMF's code and variable store template: with Secure Boot, the
        build that enforces it, with Microsoft's keys enrolled."""
        suffix = ".ms.fd" if secure_boot else ".fd"
        return (os.path.join(self.ovmf, "OVMF_CODE_4M" + suffix), os.path.join(self.ovmf, "OVMF_VARS_4M" + suffix))


def fetch(cache):
    """The packages, downloaded once into `cache` (apt-get download) and
    unpacked (dpkg-deb -x), never installed: no install hooks run."""
    with bootdisk.cache_locked(cache):
        return _fetch(cache)


def read_text(path):
    with open(path) as f:
        return f.read()


def _fetch(cache):
    _fetch_shim_15_8(cache)
    tree = os.path.join(cache, "uefi-tree")
    complete = os.path.join(tree, ".complete")
    # The packages it was unpacked from: a tree of fewer is unpacked anew.
    if os.path.exists(complete) and read_text(complete) == " ".join(PACKAGES):
        return Firmware(tree)
    debs = os.path.join(cache, "uefi-debs")
    os.makedirs(debs, exist_ok=True)
    missing = [p for p in PACKAGES if not glob.glob(os.path.join(debs, p + "_*.deb"))]
    if missing:
        bootdisk.run(["apt-get", "download"] + missing, cwd=debs)
    shutil.rmtree(tree, True)
    for package in PACKAGES:
        bootdisk.run(["dpkg-deb", "-x", glob.glob(os.path.join(debs, package + "_*.deb"))[0], tree])
    with open(complete, "w") as f:
        f.write(" ".join(PACKAGES))
    return Firmware(tree)


def _fetch_shim_15_8(cache):
    tree = os.path.join(cache, "shim-15.8-tree")
    if os.path.exists(os.path.join(tree, ".complete")):
        return
    url, sha256 = SHIM_15_8
    deb = os.path.join(cache, os.path.basename(url))
    if not os.path.exists(deb):
        bootdisk.run(["curl", "-sSfL", "-o", deb + ".part", url])
        os.replace(deb + ".part", deb)
    with open(deb, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != sha256:
            os.unlink(deb)
            raise RuntimeError("%s is not the package bullseye's index names" % deb)
    shutil.rmtree(tree, True)
    bootdisk.run(["dpkg-deb", "-x", deb, tree])
    open(os.path.join(tree, ".complete"), "w").close()


def signers(path):
    """The names among Debian's and Microsoft's signing certificates that an
    EFI program's (or kernel's) Authenticode signature carries."""
    image = pe.Image(path)
    offset, size = struct.unpack_from("<II", image.data, image.directories + 4 * 8)  # the security directory
    blob = image.data[offset:offset + size]
    return [name for name in ("Debian Secure Boot CA", "Microsoft Corporation UEFI CA") if name.encode() in blob]


def image_files(firmware, kernel, initrd, family_files):
    """A live image's files (path in the image -> host file or bytes): the
    family's layout with the test kernel (K) and RAM disk (I), and the UEFI
    boot chain a Debian-based image carries: shim as the removable-media
    loader, GRUB and the MOK manager beside it, GRUB's modules."""
    stand_in = {"K": kernel, "I": initrd}
    files = {path: stand_in.get(f, f) for path, f in family_files.items()}
    files["EFI/BOOT/BOOTX64.EFI"] = firmware.shim
    files["EFI/BOOT/GRUBX64.EFI"] = firmware.grub
    files["EFI/BOOT/MMX64.EFI"] = firmware.mok_manager
    for module in glob.glob(os.path.join(firmware.modules, "*.mod")):
        files["boot/grub/x86_64-efi/" + os.path.basename(module)] = module
    return files


class Volume:
    """A basic data partition: its file system (ntfs or fat32), the serial
    it gets (16 hex digits for NTFS, 8 for FAT32), its label, size, and its
    content, a host folder or a dict (path -> bytes or host file)."""

    def __init__(self, fs, serial, content, label="DATA", size_mb=64):
        self.fs, self.serial, self.content, self.label, self.size_mb = fs, serial, content, label, size_mb

    def grub_uuid(self):
        """The file system UUID as GRUB's search --fs-uuid takes it."""
        return self.serial if self.fs == "ntfs" else "%s-%s" % (self.serial[:4], self.serial[4:])


class GptDisk:
    """A raw disk laid out as Windows 10 lays out a UEFI PC's: the EFI
    system partition (FAT32, 100 MB), the Microsoft reserved partition (16 MB,
    no file system), then the volumes (C:, D:, ...). `esp_files` is
    {path on the ESP: bytes}. Keeps the ESP's place and partition GUID, which
    a firmware boot entry names."""

    ESP_MB, MSR_MB = 100, 16

    def __init__(self, path, esp_files, volumes, esp_serial="5EF10001"):
        self.path = path
        self.esp_guid = uuid.uuid4()
        self.esp_start, self.esp_sectors = bootdisk.MB, self.ESP_MB * bootdisk.MB
        work = tempfile.mkdtemp(prefix="uefidisk-")
        try:
            esp_folder = bootdisk.write_files(os.path.join(work, "esp"), esp_files)
            esp = bootdisk.Partition("fat32", esp_folder, label="SYSTEM", size_mb=self.ESP_MB, serial=esp_serial)
            parts = [(esp, ESP_TYPE, "EFI system partition", self.esp_guid),
                     (None, MSR_TYPE, "Microsoft reserved partition", uuid.uuid4())]
            for index, volume in enumerate(volumes):
                folder = volume.content
                if isinstance(folder, dict):
                    folder = bootdisk.write_files(os.path.join(work, "volume%d" % index), folder)
                parts.append((bootdisk.Partition(volume.fs, folder, label=volume.label, size_mb=volume.size_mb,
                                                 serial=volume.serial), BASIC_DATA_TYPE, "Basic data partition",
                              uuid.uuid4()))
            lines, placed, lba = ["label: gpt"], [], bootdisk.MB
            for part, kind, name, guid in parts:
                size = (part.size_mb if part else self.MSR_MB) * bootdisk.MB
                lines.append('start=%d, size=%d, type=%s, uuid=%s, name="%s"' % (lba, size, kind, guid, name))
                placed.append((part, lba))
                lba += size
            with open(path, "wb") as f:
                f.truncate(lba * 512 + bootdisk.MB * 512)  # room for the backup table
            bootdisk.run(["sfdisk", "-q", path], input="\n".join(lines).encode() + b"\n")
            for part, start in placed:
                if part is None:
                    continue  # the reserved partition stays zeros
                image = os.path.join(work, "part.img")
                bootdisk.partition_image(image, part, start)
                bootdisk.run(["dd", "if=" + image, "of=" + path, "bs=512", "seek=%d" % start,
                               "conv=notrunc,sparse", "status=none"])
                os.unlink(image)
        finally:
            shutil.rmtree(work, True)


# --- the firmware boot entry, as bcdedit leaves it ---------------------------
# OVMF keeps its variables in an edk2 authenticated variable store: after the
# firmware volume header, a store header, then variables, each a 60-byte
# header (StartId 0x55AA, State, Attributes, MonotonicCount, TimeStamp,
# PubKeyIndex, NameSize, DataSize, VendorGuid), its UTF-16 name and its
# data, 4-byte aligned; the free space is 0xFF.
VAR_HEADER = struct.Struct("<HBBIQ16sIII16s")
VAR_ADDED, VAR_DELETED = 0x3F, 0xFD
NON_VOLATILE_BOOT_RUNTIME = 0x7


def _variables(store):
    """(offset, state, name, guid, data) of every variable in the store."""
    header = struct.unpack_from("<H", store, 0x30)[0]  # the firmware volume header's length
    size = struct.unpack_from("<I", store, header + 16)[0]
    offset, end, found = header + 28, header + size, []
    while offset + VAR_HEADER.size <= end:
        start_id, state, _, _, _, _, _, name_size, data_size, guid = VAR_HEADER.unpack_from(store, offset)
        if start_id != 0x55AA:
            break
        name = store[offset + VAR_HEADER.size:offset + VAR_HEADER.size + name_size].decode("utf-16-le").rstrip("\0")
        data = store[offset + VAR_HEADER.size + name_size:offset + VAR_HEADER.size + name_size + data_size]
        found.append((offset, state, name, uuid.UUID(bytes_le=guid), data))
        offset += (VAR_HEADER.size + name_size + data_size + 3) & ~3
    return found, offset, end


def set_variable(store, name, data, guid=GLOBAL_VARIABLE, attributes=NON_VOLATILE_BOOT_RUNTIME):
    """Sets a variable as the firmware's SetVariable does in place: the live
    copy is marked deleted, the new one appended. An authenticated variable
    keeps the time stamp its live copy had (the firmware takes an update
    only if it is newer)."""
    found, free, end = _variables(store)
    stamp = bytes(16)
    for offset, state, known, known_guid, _ in found:
        if known == name and known_guid == guid and state == VAR_ADDED:
            stamp = VAR_HEADER.unpack_from(store, offset)[5]
            store[offset + 2] = VAR_ADDED & VAR_DELETED
    encoded = (name + "\0").encode("utf-16-le")
    record = VAR_HEADER.pack(0x55AA, VAR_ADDED, 0, attributes, 0, stamp, 0, len(encoded), len(data),
                             guid.bytes_le) + encoded + data
    record += b"\xff" * (-len(record) % 4)
    if free + len(record) > end:
        raise ValueError("the variable store is full")
    store[free:free + len(record)] = record


def live_variable(store, name, guid=GLOBAL_VARIABLE):
    """A variable's data, None where it is not set."""
    for _, state, known, known_guid, data in _variables(store)[0]:
        if known == name and known_guid == guid and state == VAR_ADDED:
            return data
    return None


def parse_load_option(data):
    """(description, file path, optional data) of an EFI_LOAD_OPTION, as
    bcdedit's stand-in or the program left it in the variables' folder."""
    path_length = struct.unpack_from("<H", data, 4)[0]
    end = 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    description = data[6:end].decode("utf-16-le")
    device_path = data[end + 2:end + 2 + path_length]
    at, file = 0, None
    while at + 4 <= len(device_path) and device_path[at] != 0x7F:
        length = struct.unpack_from("<H", device_path, at + 2)[0]
        if device_path[at:at + 2] == b"\x04\x04":
            file = device_path[at + 4:at + length].decode("utf-16-le").rstrip("\0")
        at += length
    return description, file, data[end + 2 + path_length:]


def load_option(disk, entry_path, description, optional_data=b""):
    """An EFI_LOAD_OPTION as bcdedit's path on a {bootmgr} copy makes it:
    active, a short-form device path (the ESP's hard drive node, then the
    file path) that the firmware matches by the partition's GUID, then the
    optional data the firmware passes to the program as its load options."""
    hard_drive = struct.pack("<BBHIQQ16sBB", 4, 1, 42, 1, disk.esp_start, disk.esp_sectors, disk.esp_guid.bytes_le,
                             2, 2)  # partition 1, GPT signature
    path = (entry_path + "\0").encode("utf-16-le")
    file_path = struct.pack("<BBH", 4, 4, 4 + len(path)) + path
    device_path = hard_drive + file_path + struct.pack("<BBH", 0x7F, 0xFF, 4)
    return (struct.pack("<IH", 1, len(device_path)) + (description + "\0").encode("utf-16-le") + device_path +
            optional_data)


def add_boot_entry(vars_template, out, disk, entry_path, description, boot_next, optional_data=b""):
    """The firmware variable store `out`: the template with a new boot entry
    for `entry_path` on the disk's ESP, added last in BootOrder (bcdedit's
    displayorder /addlast), and with `boot_next` BootNext naming it (bcdedit's
    bootsequence). Returns its name (Boot####)."""
    with open(vars_template, "rb") as f:
        store = bytearray(f.read())
    taken = {known for _, state, known, guid, _ in _variables(store)[0] if state == VAR_ADDED}
    number = next(n for n in range(0x10000) if "Boot%04X" % n not in taken)
    set_variable(store, "Boot%04X" % number, load_option(disk, entry_path, description, optional_data))
    order = live_variable(store, "BootOrder") or b""
    set_variable(store, "BootOrder", order + struct.pack("<H", number))
    if boot_next:
        set_variable(store, "BootNext", struct.pack("<H", number))
    with open(out, "wb") as f:
        f.write(store)
    return "Boot%04X" % number


# --- QEMU --------------------------------------------------------------------
# Where the run may stop before power-off: the RAM disk's answer, GRUB's own
# prompt after its configuration failed, the firmware finding nothing to
# start, or shim's refusal of the next loader (a box that waits for a key).
STOPS = [re.compile(re.escape(bootdisk.FOUND) + r"[^\n]*\n"), re.compile(r"\ngrub> "),
         re.compile(r"No bootable option or device was found"),
         re.compile(r"Verification failed: \(0x[0-9A-F]+\) \w[\w ]*\w")]


def boot(firmware, esp_files, volumes, entry_path, secure_boot, boot_next, description="Bootwick", timeout=120,
         memory_mb=512, stops=STOPS, shared=(), vars_template=None, optional_data=b"", timed=None):
    """Lays out a GptDisk with the ESP's files {path: bytes} and the volumes,
    and boots it from a new firmware boot entry for `entry_path` (as
    `\\EFI\\...\\shimx64.efi`, with `optional_data`), BootNext naming it or
    not, with Secure Boot on or off, in QEMU under software emulation, the
    `shared` disks after it, their writes kept apart (snapshot); returns (the
    boot entry's name, the serial console's text up to power-off, one of the
    `stops` or the time-out). `vars_template` is a variable store to start
    from instead of OVMF's own (other keys, say). `timed`, a list, receives
    (seconds since QEMU started, bytes) for each piece of the console."""
    code, template = firmware.code_and_vars(secure_boot)
    template = vars_template or template
    work = tempfile.mkdtemp(prefix="uefidisk-qemu-")
    try:
        disk = GptDisk(os.path.join(work, "disk.img"), esp_files, volumes)
        store = os.path.join(work, "vars.fd")
        name = add_boot_entry(template, store, disk, entry_path, description, boot_next, optional_data)
        machine = "q35,accel=tcg" + (",smm=on" if secure_boot else "")
        args = ["qemu-system-x86_64", "-machine", machine, "-m", str(memory_mb), "-smp", "1", "-no-reboot",
                "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + code,
                "-drive", "if=pflash,format=raw,unit=1,file=" + store,
                # On the q35 machine's AHCI controller: the RAM disk sees /dev/sda.
                "-drive", "file=%s,format=raw,if=none,id=disk" % disk.path, "-device", "ide-hd,drive=disk,bus=ide.0",
                "-display", "none", "-serial", "stdio", "-monitor", "none", "-nic", "none"]
        for index, disk in enumerate(shared, 1):
            args += ["-drive", "file=%s,format=raw,if=none,id=shared%d,snapshot=on" % (disk, index),
                     "-device", "ide-hd,drive=shared%d,bus=ide.%d" % (index, index)]
        if secure_boot:
            args += ["-global", "driver=cfi.pflash01,property=secure,value=on"]
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        chunks = []
        reader = threading.Thread(target=read_timed, args=(proc, chunks, time.time(), timed), daemon=True)
        reader.start()
        try:
            deadline = time.time() + timeout
            while proc.poll() is None and time.time() < deadline:
                if any(stop.search(console_text(chunks)) for stop in stops):
                    time.sleep(0.5)  # the rest of the line
                    break
                time.sleep(0.2)
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            reader.join(5)
            proc.stdout.close()
        return name, console_text(chunks)
    finally:
        shutil.rmtree(work, True)


def read_timed(proc, chunks, began, timed):
    """Collects a process's output as it comes, until it ends; each piece
    with its time into `timed` where that is a list."""
    while True:
        data = proc.stdout.read1(4096)
        if not data:
            return
        if timed is not None:
            timed.append((time.time() - began, data))
        chunks.append(data)


def seconds_at(timed, pattern):
    """When the console first showed what matches `pattern` (a regular
    expression over its raw text), None where it never did."""
    text = b"".join(data for _, data in timed).decode("latin-1")
    found = re.search(pattern, text)
    if not found:
        return None
    seen = 0
    for seconds, data in timed:
        seen += len(data)
        if seen > found.start():
            return seconds
    return None


def console_text(chunks):
    """The serial console without the firmware's and GRUB's terminal
    sequences."""
    text = b"".join(chunks).decode("latin-1").replace("\r", "")
    return re.sub(r"\x1b(\[[0-9;?=]*[A-Za-z]|[()][0-9A-Za-z])", "", text)

