// Firmware boot entries as bcdedit leaves a copy of the Windows boot
// manager's: the optional data modelled from efibootmgr -v dumps of
// "Windows Boot Manager" entries as published (0x88 bytes: "WINDOWS\0",
// version 1, length 0x88, offset 0x78, UTF-16 "BCDOBJECT={guid}", then a
// 16-byte tail at 0x78).
#include <gtest/gtest.h>

#include <string>

#include "installer/loadoption.h"

namespace {

const std::string kId = "{0b3c5a1e-7d2f-4e8a-9b61-5c4d3e2f1a00}";
const std::string kEnd("\x7F\xFF\x04\x00", 4);  // the end of a device path
const std::string kOurs = "\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15\\";

std::string Wide(const std::string& text)
{
    std::string wide;
    for (char c : text)
        wide += std::string(1, c) + std::string(1, '\0');
    return wide;
}

std::string Le(unsigned value, size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

std::string WindowsData(const std::string& id)
{
    std::string data = std::string("WINDOWS", 8) + Le(1, 4) + Le(0x88, 4) + Le(0x78, 4) +
                       Wide("BCDOBJECT=" + id) + std::string(2, '\0');
    data += std::string(0x78 - data.size(), '\0');
    return data + Le(1, 4) + Le(0x10, 4) + Le(4, 4) + kEnd;
}

std::string DevicePath(const std::string& file)
{
    std::string hardDrive = std::string("\x04\x01", 2) + Le(42, 2) + std::string(38, '\x11');
    std::string path = Wide(file) + std::string(2, '\0');
    return hardDrive + "\x04\x04" + Le(4 + path.size(), 2) + path + kEnd;
}

std::string Variable(const std::string& file, const std::string& data, const std::string& description = "BOOTWICK")
{
    std::string path = DevicePath(file);
    return Le(1, 4) + Le(path.size(), 2) + Wide(description) + std::string(2, '\0') + path + data;
}

}  // namespace

TEST(LoadOption, SplitsTheVariable)
{
    LoadOption option;
    std::string data = WindowsData(kId);
    ASSERT_TRUE(ParseLoadOption(Variable(kOurs + "shimx64.efi", data), option));
    EXPECT_EQ(1u, option.attributes);
    EXPECT_EQ(Wide("BOOTWICK"), option.description);
    EXPECT_EQ(data, option.optionalData);
    EXPECT_EQ(kOurs + "shimx64.efi", DevicePathFile(option.devicePath));
    // A file path list longer than what follows the description, or no end to the description.
    EXPECT_FALSE(ParseLoadOption(Le(1, 4) + Le(200, 2) + Wide("B") + std::string(2, '\0') + kEnd, option));
    EXPECT_FALSE(ParseLoadOption(Le(1, 4) + Le(4, 2) + Wide("BOOTWICK"), option));
    EXPECT_FALSE(ParseLoadOption("\x01\x00", option));
}

TEST(LoadOption, BootOrderNamesTheVariables)
{
    EXPECT_EQ((std::vector<std::string>{"Boot0000", "Boot0003", "Boot00AF", "BootFFFF"}),
              BootOrderNames(std::string("\x00\x00\x03\x00\xAF\x00\xFF\xFF", 8)));
    EXPECT_TRUE(BootOrderNames("").empty());
}

TEST(LoadOption, OnlyOurEntryWithWindowsDataOfEvenLengthIsRewritten)
{
    std::string data = WindowsData(kId);
    std::string upper = kId;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    struct Case {
        const char* name;
        std::string variable, id;
        EntryOptions expected;
    } cases[] = {
        {"ours, as bcdedit wrote it", Variable(kOurs + "shimx64.efi", data), kId, EntryOptions::Rewrite},
        {"ours, GRUB started directly", Variable(kOurs + "grubx64.efi", data), kId, EntryOptions::Rewrite},
        {"identifier in capitals", Variable(kOurs + "shimx64.efi", WindowsData(upper)), kId, EntryOptions::Rewrite},
        {"path in small letters", Variable("\\efi\\5b27d1e4-9a60-4c71-b3e8-2d94c06f7a15\\shimx64.efi", data), kId,
         EntryOptions::Rewrite},
        {"already one byte longer", Variable(kOurs + "shimx64.efi", data + std::string(1, '\0')), kId,
         EntryOptions::Quiet},
        {"another entry's identifier", Variable(kOurs + "shimx64.efi", WindowsData(
             "{0b3c5a1e-7d2f-4e8a-9b61-5c4d3e2f1a01}")), kId, EntryOptions::NotOurs},
        {"an identifier that only begins ours", Variable(kOurs + "shimx64.efi", data), kId.substr(0, 20),
         EntryOptions::NotOurs},
        {"the Windows boot manager", Variable("\\EFI\\Microsoft\\Boot\\bootmgfw.efi", data), kId,
         EntryOptions::NotOurs},
        {"a file below our folder", Variable(kOurs + "x\\shimx64.efi", data), kId, EntryOptions::NotOurs},
        {"a folder that begins with ours", Variable("\\EFI\\5B27D1E4-9A60-4C71-B3E8-2D94C06F7A15x\\a.efi", data),
         kId, EntryOptions::NotOurs},
        {"no optional data", Variable(kOurs + "shimx64.efi", ""), kId, EntryOptions::NotOurs},
        {"no record of an identifier", Variable(kOurs + "shimx64.efi", data), "", EntryOptions::NotOurs},
        {"not a load option", "\x01\x00\x00", kId, EntryOptions::NotOurs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DecideEntryOptions(c.variable, c.id, kOurs)) << c.name;
}

TEST(LoadOption, TheRewriteAddsOneByteAfterWindowsData)
{
    std::string variable = Variable(kOurs + "shimx64.efi", WindowsData(kId));
    std::string quiet = QuietVariable(variable);
    LoadOption option;
    ASSERT_TRUE(ParseLoadOption(quiet, option));
    EXPECT_EQ(WindowsData(kId) + std::string(1, '\0'), option.optionalData);
    EXPECT_EQ(1u, option.optionalData.size() % 2);
    EXPECT_EQ(EntryOptions::Quiet, DecideEntryOptions(quiet, kId, kOurs));
}
