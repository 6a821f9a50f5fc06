// Drive and image discovery: the drive roots, the partitions offered, the images found.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Appends every drive root ("C:\") in the platform's order. Returns 0, or
// ERROR_INVALID_PARAMETER when no buffer could be had (nothing appended).
DWORD GetDriveRoots(std::vector<std::string>& roots);

// The full paths of the images (*.iso files) lying in the drive roots, in root order.
std::vector<std::string> FindImages(const std::vector<std::string>& roots);

// Whether a drive of this type is offered as a target partition: fixed drives only.
bool IsPartitionDriveType(UINT driveType);

// The drop-down width that shows the widest entry: its width plus one average
// character; 0 for no entries, which leaves the drop-down as wide as the control.
int DroppedWidthFor(const std::vector<int>& textWidths, int aveCharWidth);
