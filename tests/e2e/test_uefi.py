"""An install on a UEFI PC, as a user makes it: the test build reports the
firmware, Secure Boot and the EFI system partition, which Wine has not."""
import os
import unittest

import isoimages
from bootwick import BACKUP_DIR, IDC_PARTITION, BootwickTestCase, drive_serial, read
from test_install_flow import tree
from winebox import STORE

ESP = "\\\\?\\Volume{3c4d5e6f-0000-0000-0000-100000000000}\\"
MB = 1024 * 1024
CASPER_CFG = b"label live\n  kernel /casper/vmlinuz\n  append boot=casper initrd=/casper/initrd.gz quiet --\n"
LIVE = {"casper/vmlinuz": b"kernel", "casper/initrd.gz": b"initrd", "isolinux/isolinux.cfg": CASPER_CFG}
CHAIN = {"EFI/BOOT/BOOTX64.EFI": isoimages.content(900000, 1), "EFI/BOOT/grubx64.efi": isoimages.content(1800000, 2),
         "EFI/BOOT/mmx64.efi": isoimages.content(800000, 3)}
DRIVER = {"boot/grub/x86_64-efi/ntfs.mod": isoimages.content(40000, 4)}
FAILED = "操作失败: "


class Refusals(BootwickTestCase):

    def test_each_refusal_with_its_text_and_nothing_changed(self):
        fit = "uefi;secureboot=off;esp=%s;espfree=%d" % (ESP, 100 * MB)
        fat32 = "D:\\=FAT32:1A2B3C4D"
        cases = [
            ("no EFI system partition", "uefi;secureboot=off", dict(LIVE, **CHAIN), None,
             "找不到EFI系统分区，无法添加UEFI启动项，未做任何更改"),
            ("its free space unread", "uefi;secureboot=off;esp=" + ESP, dict(LIVE, **CHAIN), None,
             "无法读取EFI系统分区的剩余空间，未做任何更改"),
            ("an image for BIOS PCs only", fit, LIVE, None,
             FAILED + "映像中没有UEFI引导程序（EFI\\BOOT\\BOOTX64.EFI），它只能在BIOS电脑上启动，未做任何更改"),
            ("Secure Boot on, the image on NTFS", fit.replace("=off", "=on"), dict(LIVE, **CHAIN, **DRIVER), None,
             FAILED + "安全启动已开启（或无法读取其状态），而映像在NTFS分区上：安全启动下映像自带的引导程序读不了NTFS。"
                      "请关闭安全启动，或将映像放到FAT32分区上。未做任何更改"),
            ("Secure Boot unread, the image on NTFS", fit.replace(";secureboot=off", ""),
             dict(LIVE, **CHAIN, **DRIVER), None,
             FAILED + "安全启动已开启（或无法读取其状态），而映像在NTFS分区上：安全启动下映像自带的引导程序读不了NTFS。"
                      "请关闭安全启动，或将映像放到FAT32分区上。未做任何更改"),
            ("the image on NTFS without GRUB's driver", fit, dict(LIVE, **CHAIN), None,
             FAILED + "映像在NTFS分区上，但映像没有带GRUB的NTFS驱动（boot/grub/x86_64-efi/ntfs.mod）。"
                      "请将映像放到FAT32分区上。未做任何更改"),
            ("too little room on the EFI system partition", fit.replace(str(100 * MB), str(10 * MB)),
             dict(LIVE, **CHAIN), fat32, FAILED + "EFI系统分区剩余空间不足，放不下映像的引导程序，未做任何更改"),
            # Fit for a UEFI install, which is not built yet.
            ("Secure Boot on, the image on FAT32", fit.replace("=off", "=on"), dict(LIVE, **CHAIN), fat32,
             FAILED + "本机以UEFI方式启动，Windows启动管理器无法启动GRUB4DOS"),
        ]
        for n, (name, firmware, files, serial, text) in enumerate(cases):
            with self.subTest(name):
                d = self.layout(windows="win10", d=("fixed", self.folder("d-%d" % n)))["d"]
                isoimages.make_image(os.path.join(d, "live.iso"), files)
                store = os.path.join(self.use_standins(), "bcdedit.store")
                before = (tree(d), sorted(os.listdir(self.c_root())), read(store))
                self.reported_firmware = firmware
                self.reported_serial = serial or "D:\\=NTFS:" + drive_serial("d")
                try:
                    self.start()
                    self.probe.ask("select %d 1" % IDC_PARTITION)  # D:
                    status, _ = self.press_and_wait_for_status(60)
                    self.assertEqual(text, status)
                finally:
                    self.end_round()
                self.assertEqual(before, (tree(d), sorted(os.listdir(self.c_root())), read(store)))
                self.assertFalse(os.path.exists(os.path.join(d, BACKUP_DIR)))


if __name__ == "__main__":
    unittest.main()
