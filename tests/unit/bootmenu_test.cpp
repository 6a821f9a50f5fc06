#include <gtest/gtest.h>

#include "installer/bootmenu.h"

TEST(BootMenu, EntryBytes)
{
    const struct {
        const char* image;
        const char* entry;
    } cases[] = {
        {"C:\\live.iso",
         "title GNU/Linux Live CD\r\nfind --set-root --ignore-floppies --ignore-cd /live.iso\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/live.iso\r\ninitrd /initrd.lz"},
        // The drive letter says nothing about the GRUB4DOS partition: the same entry on any drive.
        {"D:\\live.iso",
         "title GNU/Linux Live CD\r\nfind --set-root --ignore-floppies --ignore-cd /live.iso\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/live.iso\r\ninitrd /initrd.lz"},
        {"e:\\Ubuntu.ISO",
         "title GNU/Linux Live CD\r\nfind --set-root --ignore-floppies --ignore-cd /Ubuntu.ISO\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/Ubuntu.ISO\r\ninitrd /initrd.lz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entry, MenuEntry(c.image)) << c.image;
}

TEST(BootMenu, EntryForKernelCopiedIntoTheBackupFolder)
{
    EXPECT_EQ("title live.iso\r\n"
              "find --set-root --ignore-floppies --ignore-cd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz\r\n"
              "kernel /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz boot=live findiso=/live.iso\r\n"
              "initrd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd",
              CopiedKernelEntry("live.iso", "boot=live findiso=/live.iso", 1));
    // Microcode first, the main RAM disk last: all of them, in that order.
    EXPECT_EQ("title arch.iso\r\n"
              "find --set-root --ignore-floppies --ignore-cd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz\r\n"
              "kernel /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz archisobasedir=arch\r\n"
              "initrd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd "
              "/MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd2 "
              "/MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd3",
              CopiedKernelEntry("arch.iso", "archisobasedir=arch", 3));
}

TEST(BootMenu, ImageFileNameIsAfterTheFirstBackslash)
{
    EXPECT_EQ("ubuntu-10.10-desktop-i386.iso", ImageFileName("E:\\ubuntu-10.10-desktop-i386.iso"));
    EXPECT_EQ("", ImageFileName(""));
}

TEST(BootMenu, NamesTheBootChainCanCarry)
{
    const struct {
        const char* name;
        bool bootable;
    } cases[] = {
        {"ubuntu-10.10-desktop-i386.iso", true},
        {"Ubuntu.ISO", true},
        {"live_1.0+b,c=d@e%g^h{i}~j!k.iso", true},
        {"", false},
        {"my live.iso", false},
        {"tab\tlive.iso", false},
        {"\xD6\xD0\xCE\xC4.iso", false},  // 中文 in GBK
        {"caf\xE9.iso", false},
        {"del\x7F.iso", false},
        {"a;b.iso", false},
        {"a\"b.iso", false},
        {"a'b.iso", false},
        {"a\\b.iso", false},
        {"a&b.iso", false},
        {"a|b.iso", false},
        {"ubuntu(1).iso", false},
        {"a<b>.iso", false},
        {"a$b.iso", false},
        {"a`b`.iso", false},
        {"a*.iso", false},
        {"a?.iso", false},
        {"a[1].iso", false},
        {"a#b.iso", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bootable, IsBootableImageName(c.name)) << c.name;
}
