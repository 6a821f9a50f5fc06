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
