// Where an image's GRUB reads its configuration, from what grub-mkimage
// built into it (its prefix and embedded configuration), and so whether
// the grub.cfg in our folder on the EFI system partition, the folder GRUB
// is started from, is the one it reads, and what would be read before it.
#pragma once
#include <string>
#include <vector>

#include "efiloader.h"

struct ConfigReading {
    bool ours = false;           // our folder's grub.cfg is read where nothing below is in the way
    bool diskInfoFirst = false;  // a drive whose root holds .disk\info or .disk\mini-info is read first
    std::vector<std::string> espFirst;  // paths below the EFI system partition's root read first where they exist
};

// GRUB without an embedded configuration reads $prefix/grub.cfg, its
// prefix on the device it was started from, or its own folder where the
// prefix names no folder; Red Hat's reads its own folder's grub.cfg first.
// Debian's and Ubuntu's (their bootstrap configuration) read $prefix where
// it exists, else /boot/grub of a drive with .disk/info, else /boot/grub of
// its own device, and its own folder last. Any other configuration, or a
// prefix naming a device, reads what this program cannot know: not ours.
ConfigReading ReadsConfig(const EfiLoaderFacts& grub);
