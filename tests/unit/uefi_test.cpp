#include <gtest/gtest.h>

#include "common/loadtext.h"
#include "installer/uefi.h"

TEST(Uefi, SecureBootFromTheVariable)
{
    const struct {
        const char* name;
        SecureBootAnswers answers;
        SecureBoot secureBoot;
    } cases[] = {
        {"on", {true, 1, 0}, SecureBoot::On},
        {"off", {true, 0, 0}, SecureBoot::Off},
        {"a byte of no known meaning", {true, 2, 0}, SecureBoot::Unknown},
        {"a firmware without the variable", {false, 0, ERROR_ENVVAR_NOT_FOUND}, SecureBoot::Off},
        {"the privilege not held", {false, 0, ERROR_PRIVILEGE_NOT_HELD}, SecureBoot::Unknown},
        {"no UEFI at all", {false, 0, ERROR_INVALID_FUNCTION}, SecureBoot::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.secureBoot, DecideSecureBoot(c.answers)) << c.name;
}

TEST(Uefi, TheImagesOwnChainAsItSpellsIt)
{
    ImageListing listing;
    listing.files = {{"EFI/BOOT/bootx64.efi", 900000}, {"EFI/BOOT/grubx64.efi", 2000000},
                     {"EFI/BOOT/mmx64.efi", 800000},   {"EFI/BOOT/BOOTIA32.EFI", 500000},
                     {"boot/grub/x86_64-efi/NTFS.MOD", 40000}, {"casper/vmlinuz", 9000000}};
    EfiChain chain = FindEfiChain(listing);
    EXPECT_EQ("EFI/BOOT/bootx64.efi", chain.loader);
    EXPECT_EQ("EFI/BOOT/grubx64.efi", chain.grub);
    EXPECT_EQ("EFI/BOOT/mmx64.efi", chain.mokManager);
    EXPECT_EQ("boot/grub/x86_64-efi/NTFS.MOD", chain.ntfsModule);
    EXPECT_EQ(3700000u, chain.loaderBytes);
    EXPECT_EQ(40000u, chain.ntfsBytes);

    // Without the loader the firmware starts, the rest is nothing to start.
    listing.files.erase(listing.files.begin());
    EfiChain none = FindEfiChain(listing);
    EXPECT_TRUE(none.loader.empty());
    EXPECT_TRUE(none.grub.empty());
    EXPECT_EQ(0u, none.loaderBytes + none.ntfsBytes);
}

TEST(Uefi, WhatThePcAndTheImageRuleOut)
{
    const uint64_t MB = 1024 * 1024;
    UefiFacts pc;
    pc.secureBoot = SecureBoot::Off;
    pc.esp = "\\\\?\\Volume{3c4d}\\";
    pc.espFreeKnown = true;
    pc.espFree = 100 * MB;
    UefiFacts noEsp = pc;
    noEsp.esp.clear();
    UefiFacts freeUnknown = pc;
    freeUnknown.espFreeKnown = false;
    UefiFacts secure = pc;
    secure.secureBoot = SecureBoot::On;
    UefiFacts unknown = pc;
    unknown.secureBoot = SecureBoot::Unknown;
    UefiFacts tight = pc;
    tight.espFree = kEspMargin + 3 * MB;

    EfiChain shimChain;
    shimChain.loader = "EFI/BOOT/BOOTX64.EFI";
    shimChain.grub = "EFI/BOOT/GRUBX64.EFI";
    shimChain.ntfsModule = "boot/grub/x86_64-efi/ntfs.mod";
    shimChain.loaderBytes = 3 * MB;
    shimChain.ntfsBytes = MB / 2;
    EfiChain noDriver = shimChain;
    noDriver.ntfsModule.clear();
    noDriver.ntfsBytes = 0;
    EfiChain biosOnly;

    const struct {
        const char* name;
        UefiFacts facts;
        EfiChain chain;
        bool ntfs;
        UefiRefusal machine, image;
    } cases[] = {
        {"fit, image on FAT32", pc, shimChain, false, UefiRefusal::None, UefiRefusal::None},
        {"fit, image on NTFS with its driver", pc, shimChain, true, UefiRefusal::None, UefiRefusal::None},
        {"no EFI system partition", noEsp, shimChain, false, UefiRefusal::NoEsp, UefiRefusal::None},
        {"its free space unread", freeUnknown, shimChain, false, UefiRefusal::EspFreeUnknown, UefiRefusal::None},
        {"an image for BIOS PCs only", pc, biosOnly, false, UefiRefusal::None, UefiRefusal::NoEfiLoader},
        {"Secure Boot on, image on NTFS", secure, shimChain, true, UefiRefusal::None, UefiRefusal::SecureBootNtfs},
        {"Secure Boot unknown, image on NTFS", unknown, shimChain, true, UefiRefusal::None,
         UefiRefusal::SecureBootNtfs},
        {"Secure Boot on, image on FAT32", secure, shimChain, false, UefiRefusal::None, UefiRefusal::None},
        {"image on NTFS without a driver", pc, noDriver, true, UefiRefusal::None, UefiRefusal::NoNtfsModule},
        // The loaders fit beside the margin; the driver, needed only on NTFS, does not.
        {"room for the loaders", tight, shimChain, false, UefiRefusal::None, UefiRefusal::None},
        {"no room for the driver too", tight, shimChain, true, UefiRefusal::None, UefiRefusal::NoRoomOnEsp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.machine, DecideUefiMachine(c.facts)) << c.name;
        if (c.machine == UefiRefusal::None) {
            EXPECT_EQ(c.image, DecideUefiImage(c.facts, c.chain, c.ntfs)) << c.name;
        }
    }
    UefiFacts full = pc;
    full.espFree = kEspMargin / 2;
    EXPECT_EQ(UefiRefusal::NoRoomOnEsp, DecideUefiImage(full, shimChain, false));
}

TEST(Uefi, EveryRefusalSaysWhy)
{
    for (UefiRefusal refusal : {UefiRefusal::NoEsp, UefiRefusal::EspFreeUnknown, UefiRefusal::NoEfiLoader,
                                UefiRefusal::SecureBootNtfs, UefiRefusal::NoNtfsModule, UefiRefusal::NoRoomOnEsp})
        EXPECT_FALSE(LoadText(UefiRefusalTextId(refusal)).empty()) << static_cast<int>(refusal);
    EXPECT_EQ(0u, UefiRefusalTextId(UefiRefusal::None));
}

TEST(Uefi, TheTestBuildsReport)
{
    EXPECT_TRUE(ReportedUefi("secureboot=on;uefi"));
    EXPECT_FALSE(ReportedUefi("secureboot=on;uefix"));
    UefiFacts facts;
    AddReportedUefi("uefi;secureboot=on;esp=\\\\?\\Volume{ab}\\;espfree=104857600", facts);
    EXPECT_EQ(SecureBoot::On, facts.secureBoot);
    EXPECT_EQ("\\\\?\\Volume{ab}\\", facts.esp);
    EXPECT_TRUE(facts.espFreeKnown);
    EXPECT_EQ(104857600u, facts.espFree);
}

TEST(Uefi, WineHasNoEfiSystemPartition) { EXPECT_TRUE(QueryUefiFacts().esp.empty()); }
