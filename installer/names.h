// The names the tool and its script create on disk, all carrying the program identifier.
#pragma once

#define BOOTWICK_PROGRAM_ID "{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}"

// Names the single-instance event and suffixes every name on disk.
const char kProgramId[] = BOOTWICK_PROGRAM_ID;
// The hidden backup folder in the root of the chosen partition.
const char kBackupFolderName[] = "MOLVERA." BOOTWICK_PROGRAM_ID;
// The saved boot configuration inside it: its presence is the installation.
const char kMarkerName[] = "boot." BOOTWICK_PROGRAM_ID;
// The marker relative to a drive root.
const char kMarkerPath[] = "MOLVERA." BOOTWICK_PROGRAM_ID "\\boot." BOOTWICK_PROGRAM_ID;
// What the installation did, written by the script before each change; while
// it exists, an installation (or what is left of an interrupted run) is there.
const char kRecordName[] = "record." BOOTWICK_PROGRAM_ID;
const char kRecordPath[] = "MOLVERA." BOOTWICK_PROGRAM_ID "\\record." BOOTWICK_PROGRAM_ID;
// The menu as the script placed it, kept for the comparison at uninstall.
const char kKeptMenuName[] = "menu." BOOTWICK_PROGRAM_ID;
// Kernel and RAM disk copied out of the image into the backup folder.
const char kCopiedKernel[] = "vmlinuz";
const char kCopiedInitrd[] = "initrd";
