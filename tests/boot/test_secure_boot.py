"""Secure Boot's refusals, foreseen by the install and shown by the
firmware. Each row is a PC's Secure Boot data (OVMF's Microsoft-keyed
variable store, as shipped or changed: securevars.py) and an image's signed
chain. The install under Wine (Secure Boot on, the image on FAT32 D:) is
given that PC's db, dbx and SbatLevelRT as GetFirmwareEnvironmentVariable
would answer them; a PC that would refuse the chain gets its text and
nothing changes, the others install. Then QEMU boots OVMF with the row's
store and Secure Boot on: what the install left where it installed, and
where it refused, what an install that did not look would have left (the
control's EFI system partition with the row's chain in place of Debian
12's). Shim's verbose switch is set in every store, so that the serial
console says why shim refuses a loader.

Skipped (exit 77, with the reason) without QEMU, the disk tools, efitools
and sbsigntool (scripts/setup.sh installs those)."""
import concurrent.futures
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import uuid

import winebox
from bootwick import STARTS_ONCE, BootwickTestCase, read

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bootdisk  # noqa: E402
import securevars  # noqa: E402
import uefidisk  # noqa: E402
from test_uefi_boot import (DESCRIPTION, ENTRY_PATH, FAMILIES, IMAGE, UefiInstall, files_below,  # noqa: E402
                            installed_disk, outcome, pc_volumes)

SIGNER_NOT_TRUSTED = ("操作失败: 本机安全启动的数据库(db)不信任映像的shim的签名者，本机会拒绝启动它。"
                      "请在固件设置中允许“Microsoft第三方UEFI CA”，或关闭安全启动。未做任何更改")
REVOKED = ("操作失败: 映像的引导程序已被本机安全启动的吊销列表(dbx)吊销，本机会拒绝启动它。"
           "请换用更新的映像，或关闭安全启动。未做任何更改")
SBAT_REVOKED = ("操作失败: 映像的shim或GRUB版本过旧，已被安全启动的SBAT吊销级别吊销，本机会拒绝启动它。"
                "请换用更新的映像，或关闭安全启动。未做任何更改")
# Said with the success where only the newest published SBAT level, not yet
# applied on this PC, revokes the chain.
SBAT_STALE = ("。但映像的shim或GRUB已被最新公布的SBAT吊销级别吊销：一旦Windows更新或较新的shim在本机应用该级别，"
              "本机就会拒绝启动它。请换用更新的映像")

# What the serial console shows where the chain is refused: the firmware
# denying shim, or shim (verbose) refusing GRUB, and why.
FIRMWARE_DENIES = r'BdsDxe: failed to load Boot[0-9A-F]{4} "%s" from [^\n]*: Access Denied' % DESCRIPTION
SHIM_FINDS_IN_DBX = r"check_denylist\(\) binary sha256hash found in system dbx"
SHIM_SBAT_REVOKES = r"verify_single_entry\(\) component grub, generation 4, was revoked by SbatLevel variable"
SHIM_REFUSES = "Verification failed: Security Policy Violation"

FAMILY = "Debian live"

# name, what it models, the image's chain, the change to OVMF's store, the
# install's answer, what the boot shows ("boots" or the refusal's line).
ROWS = [
    ("control", "OVMF's Microsoft-keyed store as Debian ships it; Debian 12's shim 16.1 and GRUB (grub,5)",
     "Debian 12", None, STARTS_ONCE, "boots"),
    ("Debian 11's chain", "the same store: no SBAT level yet; Debian 11's shim 15.8 and GRUB (grub,4), which the "
     "newest published level revokes: it boots, and the install says what will end that",
     "Debian 11", None, STARTS_ONCE + SBAT_STALE, "boots"),
    ("Debian 12's chain, SBAT level set", "SbatLevel as Debian 12's shim leaves it; Debian 12's GRUB says grub,5",
     "Debian 12", "sbat", STARTS_ONCE, "boots"),
    ("db without the third-party CA", "a Secured-core PC: db holds Microsoft's Windows CA only, not its UEFI CA 2011",
     "Debian 12", "db", SIGNER_NOT_TRUSTED, FIRMWARE_DENIES),
    ("SBAT level revokes GRUB", "SbatLevel as Debian 12's shim leaves it (grub,5); Debian 11's GRUB says grub,4",
     "Debian 11", "sbat", SBAT_REVOKED, SHIM_SBAT_REVOKES),
    ("GRUB's hash in dbx", "dbx with the Authenticode SHA-256 of Debian 12's signed GRUB added",
     "Debian 12", "dbx", REVOKED, SHIM_FINDS_IN_DBX),
    # A model: a shim signed only by a CA this PC's db lacks (as Microsoft's
    # UEFI CA 2023 on a PC whose db predates it), made from Debian 12's shim
    # by replacing Microsoft's signature with one of a test key's.
    ("shim of a signer db lacks", "Debian 12's shim, Microsoft's signature replaced by a test CA's",
     "own key", None, SIGNER_NOT_TRUSTED, FIRMWARE_DENIES),
]


def reason_to_skip():
    missing = bootdisk.missing_tools() + [tool for tool in ("cert-to-efi-sig-list", "hash-to-efi-sig-list", "sbsign",
                                                            "sbattach", "sbverify") if not shutil.which(tool)]
    if missing:
        return "missing %s (scripts/setup.sh installs them)" % ", ".join(missing)
    return None


# The serial lines that say what became of the entry.
SAYS = re.compile(r'"%s"|Verification failed|was revoked|found in system dbx|Kernel is locked down|%s'
                  % (DESCRIPTION, re.escape(bootdisk.FOUND)))


def serial_says(console):
    """The console's lines on the entry: the firmware's, shim's refusal, the
    kernel's word on Secure Boot and the image's answer."""
    return list(dict.fromkeys(line.strip() for line in console.splitlines() if SAYS.search(line)))


def refusal(console, said, token):
    """PASS with the line that refuses, or what went otherwise."""
    if bootdisk.FOUND + token in console:
        return "FAIL: the image started"
    if "Welcome to GRUB!" in console:
        return "FAIL: GRUB started"
    if not re.search(r'BdsDxe: loading Boot[0-9A-F]{4} "%s" from [^\n]*%s' % (DESCRIPTION, re.escape(ENTRY_PATH)),
                     console):
        return "FAIL: the firmware did not try the entry"
    refused = re.search(said, console)
    return "PASS" if refused else "FAIL: no such refusal"


def permissive_disk(control, control_chain, chain, d):
    """What an install that did not look would have left: the control's EFI
    system partition with the row's shim and GRUB where the install had
    copied Debian 12's, and the control's D: with the row's image (in the
    host folder `d`)."""
    esp, control_d = control[:2]
    swap = {read(control_chain.shim): read(chain.shim), read(control_chain.grub): read(chain.grub)}
    if sorted(data for data in esp.values() if data in swap) != sorted(swap):
        raise ValueError("the control's EFI system partition holds no Debian 12 shim and GRUB to replace")
    volume_d = {path: os.path.join(control_d, *path.split("/")) for path in files_below(control_d)}
    volume_d[IMAGE] = os.path.join(d, IMAGE)
    return {path: swap.get(data, data) for path, data in esp.items()}, pc_volumes(volume_d, "fat32")


class SecureBootTable(UefiInstall, BootwickTestCase):

    results = []  # (row, the install's answer, the boot's result, the console's last lines)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cache = os.path.join(winebox.build_dir(), "boot-cache")
        cls.work = tempfile.mkdtemp(prefix="securevars-")
        firmware = cls.firmware
        own_shim = os.path.join(cls.work, "shimx64-own.efi")
        cls.own_cert = securevars.signed_by_own_key(firmware.shim, own_shim, cls.work)
        cls.chains = {"Debian 12": securevars.Chain(firmware.shim, firmware.grub),
                      "Debian 11": securevars.fetch_bullseye(cache),
                      "own key": securevars.Chain(own_shim, firmware.grub)}
        shipped = firmware.code_and_vars(True)[1]
        made = {change: os.path.join(cls.work, "%s.fd" % change) for change in ("db", "sbat", "dbx")}
        securevars.without_third_party_ca(shipped, made["db"], cls.work)
        securevars.with_sbat_level(shipped, made["sbat"], securevars.SBAT_LEVEL)
        securevars.with_revoked_hash(shipped, made["dbx"], firmware.grub, cls.work)
        made[None] = shipped
        cls.stores = made  # the PCs' stores, as the install is told them
        cls.boot_stores = {}  # the same with shim's verbose switch, for the boots
        for change, store in made.items():
            cls.boot_stores[change] = os.path.join(cls.work, "%s-verbose.fd" % change)
            securevars.with_verbose_shim(store, cls.boot_stores[change])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)
        if not cls.results:
            return
        print("\nSecure Boot table:", file=sys.stderr)
        models = {row[0]: row[1] for row in ROWS}
        for name, installed, booted, says in sorted(cls.results, key=lambda row: list(models).index(row[0])):
            print("  %s: %s\n    install: %s\n    boot:    %s" % (name, models[name], installed, booted),
                  file=sys.stderr)
            for line in says:
                print("    serial:  " + line, file=sys.stderr)
        print("  the test: %.0f s" % (time.time() - cls.began), file=sys.stderr)

    def test_the_stores_and_chains_are_what_the_rows_model(self):
        db = securevars.IMAGE_SECURITY_DATABASE
        names = {change: securevars.certificates(securevars.live(store, "db", db))
                 for change, store in self.stores.items()}
        self.assertEqual([securevars.WINDOWS_CA, securevars.THIRD_PARTY_CA], names[None])
        self.assertEqual([securevars.WINDOWS_CA], names["db"])
        revoked = [body for kind, _, body in securevars.signature_lists(securevars.live(self.stores["dbx"], "dbx", db))
                   if kind == securevars.SHA256]
        shipped = [body for kind, _, body in securevars.signature_lists(securevars.live(self.stores[None], "dbx", db))]
        self.assertEqual(shipped + [securevars.authenticode_sha256(self.firmware.grub)], revoked)
        self.assertEqual(securevars.SBAT_LEVEL,
                         securevars.live(self.stores["sbat"], "SbatLevel", securevars.SHIM_LOCK))
        self.assertIsNone(securevars.live(self.stores[None], "SbatLevel", securevars.SHIM_LOCK))
        # The level revokes Debian 11's GRUB, not Debian 12's, nor either shim.
        self.assertEqual((4, 5), (securevars.generation(self.chains["Debian 11"].grub, "grub"),
                                  securevars.generation(self.firmware.grub, "grub")))
        self.assertEqual((4, 4), (securevars.generation(self.chains["Debian 11"].shim, "shim"),
                                  securevars.generation(self.firmware.shim, "shim")))
        self.assertEqual(["Microsoft Corporation UEFI CA"], uefidisk.signers(self.chains["Debian 11"].shim))
        self.assertEqual([], uefidisk.signers(self.chains["own key"].shim))
        self.assertTrue(securevars.verifies(self.chains["own key"].shim, self.own_cert))
        # What the install is told: the store's db and dbx, and its SbatLevel as SbatLevelRT.
        folder = securevars.variables_folder(self.stores["sbat"], os.path.join(self.tmp, "vars"))
        self.assertEqual(["SbatLevelRT", "db", "dbx"], sorted(os.listdir(folder)))
        self.assertEqual(securevars.SBAT_LEVEL, read(os.path.join(folder, "SbatLevelRT")))
        self.assertEqual(securevars.live(self.stores["sbat"], "db", db), read(os.path.join(folder, "db")))

    def image(self, chain, token):
        """A Debian live test image carrying the chain as its EFI/BOOT loaders."""
        files, label, _ = FAMILIES[FAMILY]
        inside = uefidisk.image_files(self.firmware, self.kernel, self.initrd, files)
        inside["EFI/BOOT/BOOTX64.EFI"], inside["EFI/BOOT/GRUBX64.EFI"] = chain.shim, chain.grub
        image = os.path.join(self.tmp, IMAGE)
        bootdisk.make_iso(image, token, inside, label)
        return image

    def test_each_pc_gets_the_answer_its_firmware_would_give(self):
        # The rows install one at a time under Wine; each boot runs in QEMU
        # while the next row installs. The control comes first: the refusal
        # rows' boots lay out what its install left.
        booting, control = [], None
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            for name, _, chain_name, change, answer, shows in ROWS:
                chain = self.chains[chain_name]
                token = "image content " + uuid.uuid4().hex
                firmware_vars = securevars.variables_folder(self.stores[change],
                                                            os.path.join(self.tmp, uuid.uuid4().hex))
                status, d, esp, store = self.install_uefi(self.image(chain, token), "fat32", True, firmware_vars)
                with self.subTest(row=name, step="install"):
                    if answer.startswith(STARTS_ONCE):
                        self.assertEqual(answer, status, self.standin_trace())
                        self.assertEqual((DESCRIPTION, ENTRY_PATH), winebox.firmware_entries(read(store))[-1][1:])
                    else:
                        self.assertEqual(answer, status)
                        self.assertEqual(["EFI/Microsoft/Boot/bootmgfw.efi"], files_below(esp))
                        self.assertEqual(winebox.UEFI_STORE, read(store))
                installed = "PASS" if status == answer else "FAIL"
                installed += ": " + (status.replace(STARTS_ONCE, "starts once") if status.startswith(STARTS_ONCE) else status)
                if shows == "boots":
                    esp_files, volumes = installed_disk(esp, d, "fat32")
                    entry = winebox.firmware_entries(read(store))[-1]
                    boot_next = winebox.boot_sequence(read(store)) == [entry[0]]
                    if name == "control":
                        control = esp_files, d, entry, boot_next
                else:
                    self.assertIsNotNone(control, "the control did not install: nothing to lay out")
                    esp_files, volumes = permissive_disk(control, self.chains["Debian 12"], chain, d)
                    entry, boot_next = control[2:]
                booting.append((name, installed, token, shows, pool.submit(
                    self.boot, esp_files, volumes, entry, True, boot_next, vars_template=self.boot_stores[change])))
            for name, installed, token, shows, boot in booting:
                with self.subTest(row=name, step="boot"):
                    booted, console, seconds = boot.result()
                    if shows == "boots":
                        result = outcome(console, booted, token, FAMILIES[FAMILY][2], "boots", True)
                    else:
                        result = refusal(console, shows, token)
                    self.results.append((name, installed, "%s (%.0f s)" % (result, seconds), serial_says(console)))
                    if not result.startswith("PASS"):
                        bootdisk.keep_console(winebox.build_dir(), "secure-boot", name, console)
                    self.assertTrue(result.startswith("PASS"), result + ": serial console kept in build folder")


if __name__ == "__main__":
    reason = reason_to_skip()
    if reason:
        print("SKIPPED: Secure Boot test: " + reason)
        sys.exit(77)
    unittest.main(verbosity=2)
