#include "discovery.h"

#include <algorithm>
#include <memory>

#include "../common/handle.h"

DWORD GetDriveRoots(std::vector<std::string>& roots)
{
    DWORD length = GetLogicalDriveStringsA(0, nullptr);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length + 1]());
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    GetLogicalDriveStringsA(length, buffer.get());
    for (const char* p = buffer.get(); *p; p += lstrlenA(p) + 1)
        roots.emplace_back(p);
    return 0;
}

bool IsPartitionDriveType(UINT driveType) { return driveType == DRIVE_FIXED; }

int DroppedWidthFor(const std::vector<int>& textWidths, int aveCharWidth)
{
    int widest = 0;
    for (int width : textWidths)
        widest = std::max(widest, width + aveCharWidth);
    return widest;
}

std::vector<std::string> FindImages(const std::vector<std::string>& roots)
{
    std::vector<std::string> images;
    for (const std::string& root : roots) {
        WIN32_FIND_DATAA found;
        FindHandle search(FindFirstFileA((root + "*.iso").c_str(), &found));
        if (!search)
            continue;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                images.push_back(root + found.cFileName);
        } while (FindNextFileA(search.Get(), &found));
    }
    return images;
}
