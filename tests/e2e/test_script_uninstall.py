"""What an uninstall takes away: only what the install added. Changes made
to boot.ini or to the store since the install stay, and a marker that no
install left behind brings nothing back into the boot configuration."""
import os
import unittest

from bootwick import BOOT_INI, GUID, MARKER, read, touch
from test_script import ScriptTestCase, parse_store
from winebox import STORE


class LaterChanges(ScriptTestCase):

    def test_boot_ini_keeps_them(self):
        self.prepare("winxp")
        touch(self.c("boot.ini"), BOOT_INI)
        self.set_windows_attributes("+r +h +s", "C:\\boot.ini")
        self.assertEqual(0, self.run_script("D", "install"), self.output)
        # The user shortens the timeout and adds a system after our line.
        changed = read(self.c("boot.ini")).replace(b"timeout=30", b"timeout=5") + b"C:\\other.mbr=\"Other\"\r\n"
        touch(self.c("boot.ini"), changed)
        self.assertEqual(0, self.run_script("D", "uninstall"), self.output)
        self.assertEqual(BOOT_INI.replace(b"timeout=30", b"timeout=5") + b"C:\\other.mbr=\"Other\"\r\n",
                         read(self.c("boot.ini")))
        self.assert_system_files("C:\\boot.ini")
        self.assertFalse(os.path.exists(os.path.join(self.backup, MARKER)))

    def test_the_store_keeps_them(self):
        self.prepare("win7")
        self.assertEqual(0, self.run_script("D", "install"), self.output)
        # Another system's entry, shown after ours, and a timeout of the user's.
        text = self.store().decode("utf-8").replace("{current}," + GUID, "{current},%s,{other}" % GUID)
        text += "{other} description Other\n{bootmgr} timeout 5\n"
        touch(os.path.join(self.state, "bcdedit.store"), text.encode("utf-8"))
        self.assertEqual(0, self.run_script("D", "uninstall"), self.output)
        expected = parse_store(STORE)
        expected["{bootmgr}"].update({"displayorder": "{current},{other}", "timeout": "5"})
        expected["{other}"] = {"description": "Other"}
        self.assertEqual(expected, parse_store(self.store()))
        self.assertFalse(os.path.exists(os.path.join(self.backup, MARKER)))


class PlantedMarker(ScriptTestCase):
    """Anyone may create a backup folder with a marker on a partition; an
    administrator's Uninstall there must not take the boot configuration
    from it."""

    def test_nothing_is_imported_or_copied_back(self):
        for version in ("winxp", "win7"):
            with self.subTest(version=version):
                self.prepare(version)
                touch(self.c("boot.ini"), BOOT_INI)
                touch(os.path.join(self.backup, MARKER),
                      b"[boot loader]\r\ndefault=C:\\evil.mbr\r\n" if version == "winxp" else
                      STORE + b"{bootmgr} default {evil}\n{evil} path \\evil.mbr\n")
                self.assertEqual(0, self.run_script("D", "uninstall"), self.output)
                self.assertEqual(BOOT_INI, read(self.c("boot.ini")))
                self.assertEqual(STORE, self.store())
                self.assertNotIn("/import", " ".join(self.bcdedit_arguments()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
