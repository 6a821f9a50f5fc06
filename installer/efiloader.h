// What an EFI program file of a live image says of itself before it is
// installed on the EFI system partition: whether it is an x86-64 program,
// whether it carries a signature, and, for GRUB, which modules are built
// into it (a GRUB without ntfs cannot read an image on NTFS by itself);
// and what Secure Boot judges it by: its signatures, its Authenticode
// digest and its SBAT generations.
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
    std::vector<std::string> signatures;  // the PKCS #7 blobs of the certificate table, in its order
    bool digestKnown = false;  // the file's layout lets the Authenticode digest be taken
    Sha256Digest digest{};     // the Authenticode SHA-256 digest, as the firmware and dbx take it
    std::string sbat;          // the .sbat section's text, as shim reads it (up to its first NUL)
    std::string sbatLevel;     // the level shim applies by itself, from its .sbatlevel section; else empty
};

// The facts of a file; a damaged header, section, certificate table or
// module area makes the whole file not valid, as do more than 1024 modules.
EfiLoaderFacts ReadEfiLoader(const std::vector<unsigned char>& file);

// Whether GRUB has the module of that name built in.
bool HasModule(const EfiLoaderFacts& facts, const std::string& name);
