// Whether GRUB4DOS 0.4.4 can read the volumes an install puts files on: the
// root that holds the loader files, and the partition that holds the image
// and the backup folder with the menu and the kernel. It reads NTFS and FAT
// only, and only what lies on the disk in the clear.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What the platform says about one volume.
struct VolumeFacts {
    std::string root;             // "D:\"
    std::string fileSystem;       // as the platform names it ("NTFS", "FAT32", "exFAT"); empty when unanswered
    bool bitLocker = false;       // the partition's first sector on the disk carries BitLocker's signature
    DWORD rootAttributes = 0;     // the root folder's attributes: what new files there inherit
};

enum class VolumeRefusal { None, FileSystem, BitLocker, Compressed, Encrypted };

// Why the loader could not read files placed on the volume, or None.
VolumeRefusal DecideVolume(const VolumeFacts& facts);

// The roots the loader reads from, each once: the partition's (backup
// folder, menu, copied kernel; the loader files from Vista on), the image's,
// and the system drive's (the first three characters of the Windows folder)
// where the 2000/XP/2003 family starts the loader from there through boot.ini.
std::vector<std::string> InstallRoots(DWORD majorVersion, const std::string& partitionRoot,
                                      const std::string& imagePath, const std::string& windowsFolder);

// Whether a first sector read off the disk is that of a BitLocker volume.
bool HasBitLockerSignature(const std::vector<BYTE>& sector);

// The status-line text of a refusal; it names the root and, for a file
// system the loader cannot read, that file system.
std::string VolumeRefusalText(VolumeRefusal refusal, const VolumeFacts& facts);

// Reads the facts of a volume by its root.
VolumeFacts ReadVolumeFacts(const std::string& root);

// The text of the first refusal among the roots, or empty when all can be read.
std::string CheckVolumes(const std::vector<std::string>& roots);

// Checks every root the loader reads from, for the running Windows: the
// text of the first refusal, or empty when all can be read.
std::string CheckInstallVolumes(const std::string& partitionRoot, const std::string& imagePath);

#ifdef BOOTWICK_SECURITY_SEAM
// Test builds only: the platform under test shows neither BitLocker nor a
// compressed root and names its own file system. `reported` lists
// "root=NAME" (another file system), "root=bitlocker", "root=compressed" and
// "root=encrypted", separated by ";". A file system is only taken in place of
// one the loader reads: adding can only take acceptance away.
void AddReportedVolume(const std::string& reported, VolumeFacts& facts);
#endif
