#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/grubreads.h"

namespace {

// Debian's bootstrap configuration as its memdisk holds it (grub-efi-amd64-signed 2.06-13+deb12u2).
const char kBootstrap[] =
    "if [ -z \"$prefix\" -o ! -e \"$prefix\" ]; then\n"
    "\tif ! search --file --set=root /.disk/info; then\n"
    "\t\tsearch --file --set=root /.disk/mini-info\n"
    "\tfi\n"
    "\tset prefix=($root)/boot/grub\n"
    "fi\n"
    "if [ -e $prefix/x86_64-efi/grub.cfg ]; then\n"
    "\tsource $prefix/x86_64-efi/grub.cfg\n"
    "elif [ -e $prefix/grub.cfg ]; then\n"
    "\tsource $prefix/grub.cfg\n"
    "else\n"
    "\tsource $cmdpath/grub.cfg\n"
    "fi\n";

// Debian's network GRUB's: $prefix only.
const char kNetBootstrap[] =
    "if [ -e $prefix/x86_64-efi/grub.cfg ]; then\n"
    "\tsource $prefix/x86_64-efi/grub.cfg\n"
    "else\n"
    "\tsource $prefix/grub.cfg\n"
    "fi\n";

EfiLoaderFacts Grub(const char* prefix, const char* config = nullptr, const char* memdisk = nullptr,
                    bool ownFolderFirst = false)
{
    EfiLoaderFacts facts;
    facts.valid = facts.x64 = facts.grub = true;
    facts.hasPrefix = prefix != nullptr;
    facts.prefix = prefix ? prefix : "";
    facts.hasConfig = config != nullptr;
    facts.config = config ? config : "";
    facts.hasMemdiskConfig = memdisk != nullptr;
    facts.memdiskConfig = memdisk ? memdisk : "";
    facts.ownFolderFirst = ownFolderFirst;
    return facts;
}

const char kMemdisk[] = "normal (memdisk)/grub.cfg\n";

}  // namespace

TEST(GrubReads, WhereEachBuildReadsItsConfiguration)
{
    using Paths = std::vector<std::string>;
    const Paths debianFirst{"EFI\\debian", "boot\\grub\\x86_64-efi\\grub.cfg", "boot\\grub\\grub.cfg"};
    std::string respaced = kBootstrap;
    for (char& c : respaced)
        if (c == '\t')
            c = ' ';
    const struct {
        const char* what;
        EfiLoaderFacts grub;
        bool ours, diskInfoFirst;
        Paths espFirst;
    } cases[] = {
        {"Debian's installed-system GRUB", Grub("/EFI/debian", kMemdisk, kBootstrap), true, true, debianFirst},
        {"Debian's optical-media GRUB", Grub("/boot/grub", kMemdisk, kBootstrap), true, true, {"boot\\grub"}},
        {"Ubuntu's", Grub("/EFI/ubuntu/", kMemdisk, kBootstrap), true, true,
         {"EFI\\ubuntu", "boot\\grub\\x86_64-efi\\grub.cfg", "boot\\grub\\grub.cfg"}},
        {"the bootstrap embedded itself, other blanks", Grub("/EFI/debian", respaced.c_str()), true, true,
         debianFirst},
        {"the bootstrap with an empty prefix: its own folder", Grub("", kMemdisk, kBootstrap), true, false, {}},
        {"openSUSE's: --prefix= and no configuration", Grub(""), true, false, {}},
        {"no prefix at all", Grub(nullptr), true, false, {}},
        {"Fedora's: its own folder first (fw_path)", Grub("/EFI/BOOT", nullptr, nullptr, true), true, false, {}},
        {"a GRUB of GRUB's own with prefix /EFI/BOOT", Grub("/EFI/BOOT"), false, false, {}},
        {"a fixed /boot/grub2 and no configuration", Grub("/boot/grub2"), false, false, {}},
        {"a prefix naming a partition", Grub("(,gpt2)/boot/grub"), false, false, {}},
        {"a prefix of / alone: the partition's root", Grub("/"), false, false, {}},
        {"the bootstrap with a prefix of / alone", Grub("//", kMemdisk, kBootstrap), false, false, {}},
        {"a prefix naming a device", Grub("(hd0,gpt1)/EFI/x", kMemdisk, kBootstrap), false, false, {}},
        {"Debian's network GRUB", Grub("/grub", kMemdisk, kNetBootstrap), false, false, {}},
        {"a memdisk configuration that could not be read", Grub("/EFI/debian", kMemdisk), false, false, {}},
        {"kiwi's own search for its boot file",
         Grub("", "search --file --set=root /boot/0x1e2d3c4b\nset prefix=($root)/boot/grub2\n"), false, false, {}},
        {"a configuration that only sets a timeout", Grub("", "set timeout=5\n"), false, false, {}},
        {"a folder cmd would expand", Grub("/EFI/%x%", kMemdisk, kBootstrap), false, false, {}},
        {"a folder with a blank", Grub("/EFI/my os", kMemdisk, kBootstrap), false, false, {}},
        {"a folder upwards", Grub("/EFI/../x", kMemdisk, kBootstrap), false, false, {}},
        {"an empty step", Grub("/EFI//x", kMemdisk, kBootstrap), false, false, {}},
    };
    for (const auto& c : cases) {
        const ConfigReading reading = ReadsConfig(c.grub);
        EXPECT_EQ(c.ours, reading.ours) << c.what;
        EXPECT_EQ(c.diskInfoFirst, reading.diskInfoFirst) << c.what;
        EXPECT_EQ(c.espFirst, reading.espFirst) << c.what;
    }
    EfiLoaderFacts notGrub = Grub("");
    notGrub.grub = false;
    EXPECT_FALSE(ReadsConfig(notGrub).ours);
}
