#include "detect.h"

#include <windows.h>

#include "../common/handle.h"
#include "names.h"
#include "staging.h"

std::string LimitPath(const std::string& path)
{
    // Cut at a whole character: a lead byte never loses its trail byte.
    size_t end = 0;
    for (const char* p = path.c_str(); *p;) {
        const char* next = CharNextA(p);
        size_t length = static_cast<size_t>(next - path.c_str());
        if (length > MAX_PATH - 1)
            break;
        end = length;
        p = next;
    }
    return path.substr(0, end);
}

int MarkerExists(const char* driveRoot, const char* relativePath)
{
    std::string path = LimitPath(LimitPath(driveRoot) + relativePath);
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path.c_str(), &found));
    return search ? 1 : 0;
}

int FindInstallation(const std::vector<std::string>& roots, std::string& installedRoot, std::string& refusedFolder)
{
    for (const std::string& root : roots) {
        // A removable disk or a disc is no partition the tool installs to.
        if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED)
            continue;
        if (!MarkerExists(root.c_str(), kMarkerPath) && !MarkerExists(root.c_str(), kRecordPath))
            continue;
        // A link in the folder's place would show another drive's installation here.
        std::string folder = root + kBackupFolderName;
        if (CheckBackupFolder(folder) != FolderState::Usable) {
            if (refusedFolder.empty())
                refusedFolder = folder;
            continue;
        }
        installedRoot = root;
        return 1;
    }
    return 0;
}
