#include <gtest/gtest.h>

#include "installer/bootmenu.h"

TEST(BootMenu, EntryBytes)
{
    const struct {
        const char* image;
        const char* uuid;
        const char* entry;
    } cases[] = {
        {"C:\\live.iso", "0123456789ABCDEF",
         "title GNU/Linux Live CD\r\nuuid 0123456789ABCDEF\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/live.iso\r\ninitrd /initrd.lz"},
        // The drive letter says nothing about the GRUB4DOS partition: the UUID alone chooses it.
        {"D:\\live.iso", "1A2B-3C4D",
         "title GNU/Linux Live CD\r\nuuid 1A2B-3C4D\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/live.iso\r\ninitrd /initrd.lz"},
        {"e:\\Ubuntu.ISO", "0000-0A0B",
         "title GNU/Linux Live CD\r\nuuid 0000-0A0B\r\n"
         "kernel /vmlinuz boot=casper iso-scan/filename=/Ubuntu.ISO\r\ninitrd /initrd.lz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entry, MenuEntry(c.image, c.uuid)) << c.image;
}

TEST(BootMenu, EntryForKernelCopiedIntoTheBackupFolder)
{
    EXPECT_EQ("title live.iso\r\n"
              "uuid 0123456789ABCDEF\r\n"
              "kernel /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz boot=live findiso=/live.iso\r\n"
              "initrd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd",
              CopiedKernelEntry("live.iso", "boot=live findiso=/live.iso", 1, "0123456789ABCDEF"));
    // Microcode first, the main RAM disk last: all of them, in that order.
    EXPECT_EQ("title arch.iso\r\n"
              "uuid 1A2B-3C4D\r\n"
              "kernel /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/vmlinuz archisobasedir=arch\r\n"
              "initrd /MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd "
              "/MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd2 "
              "/MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}/initrd3",
              CopiedKernelEntry("arch.iso", "archisobasedir=arch", 3, "1A2B-3C4D"));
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
