// The GRUB4DOS menu entry that loop-boots the chosen Live CD image.
#pragma once
#include <string>

// GRUB4DOS partition of a drive letter: C is the first primary partition
// (0), D, E, ... the logical partitions from 4 on (letter code minus 64).
int PartitionNumber(char driveLetter);

// Everything after the first backslash of an image path (its file name, since
// images lie in a drive root).
std::string ImageFileName(const std::string& imagePath);

// The four lines of the entry for an image path, CR LF between them, no line
// break after the last.
std::string MenuEntry(const std::string& imagePath);

// 1 when vmlinuz and initrd.lz lie in the root of the image's partition, else
// 0 (also for no image at all).
int CheckKernelFiles(const std::string& imagePath);

// The entry for a kernel and RAM disk copied out of the image into the
// backup folder: its title names the image; GRUB4DOS takes as root the
// partition that holds the copied kernel, which only this installation's
// folder does. CR LF between the lines, no line break after the last.
std::string CopiedKernelEntry(const std::string& imageName, const std::string& parameters);

// Appends an entry to the menu.lst staged in the backup folder: 1 when all
// of it was written, 0 when the file could not be opened or not all of the
// entry was written.
int AppendMenuEntry(const std::string& folder, const std::string& entry);

// Appends the entry for the image (kernel and RAM disk beside it), as above.
int WriteMenuEntry(const std::string& folder, const std::string& imagePath);
