#include <gtest/gtest.h>

#include "installer/bootmenu.h"

TEST(BootMenu, PartitionNumbers)
{
    const struct {
        char letter;
        int partition;
    } cases[] = {{'C', 0}, {'c', 0}, {'A', 1}, {'B', 2}, {'D', 4}, {'E', 5}, {'e', 5}, {'F', 6}, {'Z', 26}};
    for (const auto& c : cases)
        EXPECT_EQ(c.partition, PartitionNumber(c.letter)) << c.letter;
}

TEST(BootMenu, EntryBytes)
{
    const struct {
        const char* image;
        const char* entry;
    } cases[] = {
        {"C:\\live.iso",
         "title GNU/Linux Live CD\r\nroot (hd0,0)\r\nkernel /vmlinuz boot=casper iso-scan/filename=/live.iso\r\n"
         "initrd /initrd.lz"},
        {"e:\\Ubuntu.ISO",
         "title GNU/Linux Live CD\r\nroot (hd0,5)\r\nkernel /vmlinuz boot=casper iso-scan/filename=/Ubuntu.ISO\r\n"
         "initrd /initrd.lz"},
        {"D:\\my live.iso",
         "title GNU/Linux Live CD\r\nroot (hd0,4)\r\nkernel /vmlinuz boot=casper iso-scan/filename=/my live.iso\r\n"
         "initrd /initrd.lz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entry, MenuEntry(c.image)) << c.image;
}

TEST(BootMenu, ImageFileNameIsAfterTheFirstBackslash)
{
    EXPECT_EQ("ubuntu-10.10-desktop-i386.iso", ImageFileName("E:\\ubuntu-10.10-desktop-i386.iso"));
    EXPECT_EQ("", ImageFileName(""));
}
