"""Install and uninstall as a user does them: press the button, read the
status line and the state label, look at the drives."""
import os
import shutil
import subprocess
import unittest

import winebox
from bootwick import (BACKUP_DIR, IDC_IMAGE, IDC_INSTALL, IDC_PARTITION, IDC_PARTITION_LABEL, IDC_REFRESH, INSTALL,
                      MARKER, READY, UNINSTALL, BootwickTestCase, exe_path, touch)

COPY_KERNEL = "请将vmlinuz和initrd.lz拷贝至ISO所在根目录"
START_FAILED = "执行失败：请确认是否阻止了新文件生成"


def live_cd(root, kernel=True, initrd=True, image="live.iso"):
    touch(os.path.join(root, image), b"image")
    if kernel:
        touch(os.path.join(root, "vmlinuz"), b"kernel")
    if initrd:
        touch(os.path.join(root, "initrd.lz"), b"initrd")


class Refusals(BootwickTestCase):
    """Outcomes decided before any script runs."""

    def assert_still_idle(self):
        self.assertEqual(INSTALL, self.text(IDC_INSTALL))
        self.assertTrue(self.enabled(IDC_INSTALL))
        self.assertTrue(self.enabled(IDC_PARTITION))

    def test_kernel_files_must_lie_beside_the_image(self):
        for case in ({"initrd": False}, {"kernel": False, "initrd": False}):
            with self.subTest(**case):
                d = self.layout(d="fixed")["d"]
                live_cd(d, **case)
                self.start()
                self.probe.ask("select %d 1" % IDC_PARTITION)  # D:
                status, states = self.press_and_wait_for_status()
                self.assertEqual(COPY_KERNEL, status)
                self.assertEqual([READY], states)
                self.assertFalse(os.path.exists(os.path.join(d, BACKUP_DIR)))
                self.assert_still_idle()
                self._stop_everything()
                self.probe = None

    def test_no_image_at_all(self):
        d = self.layout(d="fixed")["d"]
        self.start()
        status, _ = self.press_and_wait_for_status()
        self.assertEqual(COPY_KERNEL, status)
        self.assertFalse(os.path.exists(os.path.join(winebox.drive_c(), BACKUP_DIR)))
        self.assert_still_idle()

    def test_write_protected_target(self):
        d = self.layout(d="fixed")["d"]
        live_cd(d)
        if subprocess.run(["mount", "--bind", d, d]).returncode != 0:
            self.skipTest("needs root to mount the drive read-only")
        self.addCleanup(subprocess.run, ["umount", d])
        subprocess.run(["mount", "-o", "remount,bind,ro", d], check=True)
        self.start()
        self.probe.ask("select %d 1" % IDC_PARTITION)
        status, _ = self.press_and_wait_for_status()
        self.assertEqual(START_FAILED, status)
        self.assertEqual(READY, self.text(1004))
        self.assert_still_idle()

    def test_a_junction_as_backup_folder_is_left_alone(self):
        d = self.layout(d="fixed")["d"]
        live_cd(d)
        elsewhere = self.folder("elsewhere")
        touch(os.path.join(elsewhere, "precious.txt"), b"keep me")
        os.symlink(elsewhere, os.path.join(d, BACKUP_DIR))
        self.start()
        self.probe.ask("select %d 1" % IDC_PARTITION)
        status, _ = self.press_and_wait_for_status()
        self.assertEqual(START_FAILED, status)
        self.assertEqual(["precious.txt"], os.listdir(elsewhere))
        self.assertTrue(os.path.islink(os.path.join(d, BACKUP_DIR)))
        self._stop_everything()   # closing the program deletes nothing either
        self.assertEqual(["precious.txt"], os.listdir(elsewhere))


class Detection(BootwickTestCase):

    def assert_installed_on(self, root):
        self.assertEqual(root, self.selected_partition())
        self.assertEqual("已安装在：", self.text(IDC_PARTITION_LABEL))
        self.assertEqual(UNINSTALL, self.text(IDC_INSTALL))
        for control in (IDC_PARTITION, IDC_IMAGE, IDC_REFRESH):
            self.assertFalse(self.enabled(control), control)
        self.assertTrue(self.enabled(IDC_INSTALL))

    def test_the_lowest_drive_with_a_marker_is_the_installation(self):
        drives = self.layout(d="fixed", f="fixed")
        for letter in "df":
            touch(os.path.join(drives[letter], BACKUP_DIR, MARKER), b"saved")
        self.start()
        self.assert_installed_on("D:\\")

    def test_a_folder_named_like_the_marker_counts(self):
        d = self.layout(d="fixed")["d"]
        os.makedirs(os.path.join(d, BACKUP_DIR, MARKER))
        self.start()
        self.assert_installed_on("D:\\")

    def test_a_backup_folder_without_marker_does_not(self):
        d = self.layout(d="fixed")["d"]
        touch(os.path.join(d, BACKUP_DIR, "grldr"), b"left over")
        self.start()
        self.assertEqual(INSTALL, self.text(IDC_INSTALL))
        self.assertEqual("安装分区：", self.text(IDC_PARTITION_LABEL))
        self.assertEqual("C:\\", self.selected_partition())


class ScriptExitCodes(BootwickTestCase):
    """Exit codes the real script gives only on broken systems: a copy of the
    program whose embedded script just exits with the code."""

    def test_each_code_gives_its_text(self):
        cases = {1: "操作失败: 请确认已拷贝所有文件", 3: "操作失败: 错误的参数", 7: "操作失败"}
        for code, text in cases.items():
            with self.subTest(code=code):
                d = self.layout(d="fixed")["d"]
                live_cd(d)
                patched = os.path.join(winebox.drive_c(), "patched")
                os.makedirs(patched, exist_ok=True)
                shutil.copy(exe_path(), patched)
                touch(os.path.join(patched, "exit.bat"), b"@exit %d\r\n" % code)
                self.probe = winebox.Probe()
                self.assertEqual("ok", self.probe.ask("patchres 136 C:\\patched\\exit.bat C:\\patched\\Bootwick.exe"))
                self.start(os.path.join(patched, "Bootwick.exe"))
                self.probe.ask("select %d 1" % IDC_PARTITION)
                status, _ = self.press_and_wait_for_status()
                self.assertEqual(text, status)
                self.assertEqual(INSTALL, self.text(IDC_INSTALL))
                backup = os.path.join(d, BACKUP_DIR)
                self.assertEqual([], os.listdir(backup))  # no marker: the staged files are gone
                self.close_program()
                self.assertFalse(os.path.exists(backup))
                self._stop_everything()
                self.probe = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
