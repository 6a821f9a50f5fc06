#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/leftovers.h"

namespace {

// `bcdedit /enum firmware` of a Windows 10 PC with two entries of ours
// left, as the English program prints it (blocks as published listings show).
const char kListing[] =
    "\r\nFirmware Boot Manager\r\n---------------------\r\n"
    "identifier              {fwbootmgr}\r\n"
    "displayorder            {bootmgr}\r\n"
    "                        {0b3c5a1e-7d2f-4e8a-9b61-5c4d3e2f1a00}\r\n"
    "                        {7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12}\r\n"
    "timeout                 1\r\n\r\n"
    "Windows Boot Manager\r\n--------------------\r\n"
    "identifier              {bootmgr}\r\n"
    "device                  partition=\\Device\\HarddiskVolume1\r\n"
    "path                    \\EFI\\Microsoft\\Boot\\bootmgfw.efi\r\n"
    "description             Windows Boot Manager\r\n\r\n"
    "Windows Boot Manager\r\n--------------------\r\n"
    "identifier              {0b3c5a1e-7d2f-4e8a-9b61-5c4d3e2f1a00}\r\n"
    "device                  partition=\\Device\\HarddiskVolume1\r\n"
    "path                    \\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\shimx64.efi\r\n"
    "description             BOOTWICK\r\n\r\n"
    "Firmware Application (101fffff)\r\n-------------------------------\r\n"
    "identifier              {7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12}\r\n"
    "description             UEFI: PXE IPv4 Intel(R) Ethernet\r\n\r\n"
    "Windows Boot Manager\r\n--------------------\r\n"
    "identifier              {1c2d3e4f-0000-4000-8000-00000000abcd}\r\n"
    "path                    \\efi\\5b27d1e4-9a60-4c71-b3e8-2d94c06f7a15\\grubx64.efi\r\n"
    "description             BOOTWICK\r\n";

const std::string kFirst = "{0b3c5a1e-7d2f-4e8a-9b61-5c4d3e2f1a00}";
const std::string kSecond = "{1c2d3e4f-0000-4000-8000-00000000abcd}";

}  // namespace

TEST(Leftovers, TheListingGivesEachEntryItsPath)
{
    std::vector<ListedEntry> listed = ParseFirmwareListing(kListing);
    ASSERT_EQ(5u, listed.size());
    EXPECT_EQ("{fwbootmgr}", listed[0].id);
    EXPECT_EQ("", listed[0].path);
    EXPECT_EQ("\\EFI\\Microsoft\\Boot\\bootmgfw.efi", listed[1].path);
    EXPECT_EQ(kFirst, listed[2].id);
    EXPECT_EQ("\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\shimx64.efi", listed[2].path);
    EXPECT_EQ("", listed[3].path);
    EXPECT_EQ(kSecond, listed[4].id);
    // The identifier under the system's word for it, whatever the language.
    std::vector<ListedEntry> german = ParseFirmwareListing(
        "Windows-Start-Manager\r\n--------------------\r\nBezeichner              " + kFirst +
        "\r\npath                    \\EFI\\x.efi\r\n");
    ASSERT_EQ(1u, german.size());
    EXPECT_EQ(kFirst, german[0].id);
    EXPECT_EQ("\\EFI\\x.efi", german[0].path);
    EXPECT_TRUE(ParseFirmwareListing("The boot configuration data store could not be opened.\r\n").empty());
}

TEST(Leftovers, OnlyEntriesOfOurFolderThatNoRecordNames)
{
    std::vector<ListedEntry> listed = ParseFirmwareListing(kListing);
    auto entry = [](const std::string& id, const std::string& path) { return ListedEntry{id, path}; };
    struct Case {
        const char* name;
        std::vector<ListedEntry> listed;
        bool records;
        std::vector<std::string> recorded;
        std::vector<std::string> entries;
        bool folder;
    } cases[] = {
        {"no record anywhere", listed, false, {}, {kFirst, kSecond}, true},
        {"a record names one", listed, true, {kSecond}, {kFirst}, false},
        {"a record names it in capitals", listed, true, {"{0B3C5A1E-7D2F-4E8A-9B61-5C4D3E2F1A00}"}, {kSecond}, false},
        {"a record names another entry", listed, true, {"{7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12}"},
         {kFirst, kSecond}, false},
        {"nothing of ours listed", {listed[0], listed[1], listed[3]}, false, {}, {}, true},
        {"a file below our folder", {entry(kFirst, "\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\x\\a.efi")}, true,
         {}, {}, false},
        {"a folder beginning as ours", {entry(kFirst, "\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A150\\a.efi")}, true,
         {}, {}, false},
        {"our folder itself", {entry(kFirst, "\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\")}, true, {}, {}, false},
        {"a well-known identifier", {entry("{bootmgr}", "\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\a.efi")}, true,
         {}, {}, false},
    };
    for (const Case& c : cases) {
        Leftovers found = FindLeftovers(c.listed, c.records, c.recorded);
        EXPECT_EQ(c.entries, found.entries) << c.name;
        EXPECT_EQ(c.folder, found.folder) << c.name;
    }
}

TEST(Leftovers, TheRecordIsOneTheScriptTakesBack)
{
    Leftovers both;
    both.entries = {kFirst, kSecond};
    both.folder = true;
    EXPECT_EQ("bootwick UEFI\r\nentry pending\r\nentry " + kFirst +
                  "\r\nespdir\r\nplaced grubx64.efi\r\nplaced grub.efi\r\nplaced grub.cfg\r\nplaced shimx64.efi\r\n"
                  "placed mmx64.efi\r\nplaced ntfs.mod\r\n",
              LeftoverRecord(both));
    Leftovers entryOnly;
    entryOnly.entries = {kSecond};
    EXPECT_EQ("bootwick UEFI\r\nentry pending\r\nentry " + kSecond + "\r\n", LeftoverRecord(entryOnly));
}
