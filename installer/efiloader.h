// What an EFI program file of a live image says of itself before it is
// installed on the EFI system partition: whether it is an x86-64 program,
// whether it carries a signature, and, for GRUB, which modules are built
// into it (a GRUB without ntfs cannot read an image on NTFS by itself) and
// what decides where it reads its configuration: its built-in prefix and
// its embedded configuration; and what Secure Boot judges it by: its
// signatures, its Authenticode digest and its SBAT generations.
// Read from the file's bytes alone; a crafted file answers "not valid",
// never a crash or a hang, and what it makes the reader walk is bounded.
#pragma once
#include <string>
#include <vector>

#include "../common/sha256.h"

struct EfiLoaderFacts {
    bool valid = false;         // a well-formed PE32+ image; all else is false when it is not
    bool x64 = false;           // built for x86-64
    bool hasSignature = false;  // carries an Authenticode certificate table
    bool grub = false;          // carries GRUB's module area
    std::vector<std::string> modules;  // GRUB's built-in modules by name, in the order it loads them
    bool hasPrefix = false;     // GRUB's built-in prefix, as grub-mkimage -p gave it
    std::string prefix;
    bool hasConfig = false;     // its embedded configuration (grub-mkimage -c)
    std::string config;
    bool hasMemdiskConfig = false;  // /grub.cfg in its memdisk, where that is a FAT image
    std::string memdiskConfig;
    bool ownFolderFirst = false;  // it knows fw_path, its own folder, and reads grub.cfg there before $prefix
    bool systemdBoot = false;     // systemd-boot: a .sdmagic section
    std::vector<std::string> signatures;  // the PKCS #7 blobs of the certificate table, in its order
    bool digestKnown = false;  // the file's layout lets the Authenticode digest be taken
    Sha256Digest digest{};     // the Authenticode SHA-256 digest, as the firmware and dbx take it
    std::string sbat;          // the .sbat section's text, as shim reads it (up to its first NUL)
    std::string sbatLevel;     // the level shim applies by itself, from its .sbatlevel section; else empty
};

// The most an embedded text (prefix, configuration) may hold.
const size_t kMaxGrubText = 64 * 1024;

// The facts of a file; a damaged header, section, certificate table or
// module area makes the whole file not valid, as do more than 1024 modules
// a prefix that does not end within its object, and a prefix or
// configuration of more than kMaxGrubText. A memdisk that is no readable FAT12/16
// image only has no configuration.
EfiLoaderFacts ReadEfiLoader(const std::vector<unsigned char>& file);

// Whether GRUB has the module of that name built in.
bool HasModule(const EfiLoaderFacts& facts, const std::string& name);
