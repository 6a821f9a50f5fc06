"""The release, the program users get, under Wine: on 32-bit Windows and, as
a 32-bit program under WoW64, on 64-bit Windows; with and without GDI+."""
import os
import unittest

import pe
import winebox
from bootwick import (BACKUP_DIR, IDC_IMAGE, IDC_INSTALL, IDC_PARTITION, IDC_STATE, INSTALL, READY,
                      BootwickTestCase, read, release_path, touch)
from test_install_flow import NO_UUID, live_cd
from winebox import STORE


@unittest.skipUnless(os.path.exists(release_path()), "no release built")
@unittest.skipUnless(winebox.can_run_32bit()[0], "32-bit programs cannot start here: scripts/test.sh --i686 runs it")
class Release(BootwickTestCase):

    def test_starts_finds_the_image_and_refuses_what_wine_cannot_show(self):
        # The release has no seam to report a partition's whole NTFS serial,
        # which Wine cannot give: its run goes as far as that check, which
        # must refuse before anything is changed.
        self.assertEqual(pe.I386, pe.Image(release_path()).machine)
        for arch, windows, missing in (("win32", "winxp", []), ("win32", "win7", ["gdiplus"]),
                                       ("win64", "win7", []), ("win64", "win10", [])):
            with self.subTest(arch=arch, windows=windows, missing=missing):
                self.use_windows(arch)
                self.missing_dlls = missing
                d = self.layout(windows=windows, d=("fixed", self.folder("d-%s-%s" % (arch, windows))))["d"]
                live_cd(d)
                store = os.path.join(self.use_standins(), "bcdedit.store")
                touch(store, STORE)
                self.start(exe=release_path())
                self.assertEqual(["C:\\", "D:\\"], self.probe.items(IDC_PARTITION))
                self.assertEqual(["D:\\live.iso"], self.probe.items(IDC_IMAGE))
                self.assertEqual(READY, self.text(IDC_STATE))
                self.probe.ask("select %d 1" % IDC_PARTITION)
                status, _ = self.press_and_wait_for_status(60)
                self.assertEqual(NO_UUID, status)
                self.assertEqual(INSTALL, self.text(IDC_INSTALL))
                self.assertEqual(STORE, read(store))
                self.assertEqual(["initrd.lz", "live.iso", "vmlinuz"], sorted(os.listdir(d)))
                self.assertFalse(os.path.exists(os.path.join(d, BACKUP_DIR)))
                self.assertEqual([], self.logged_calls())
                self.close_program()


if __name__ == "__main__":
    unittest.main()
