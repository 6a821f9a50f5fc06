#include "bootmenu.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "../common/handle.h"
#include "names.h"

int PartitionNumber(char driveLetter)
{
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(driveLetter)));
    return letter == 'C' ? 0 : letter - 64;
}

std::string ImageFileName(const std::string& imagePath)
{
    size_t slash = imagePath.find('\\');
    return slash == std::string::npos ? std::string() : imagePath.substr(slash + 1);
}

std::string MenuEntry(const std::string& imagePath)
{
    const char format[] =
        "title GNU/Linux Live CD\r\nroot (hd0,%d)\r\nkernel /vmlinuz boot=casper iso-scan/filename=/%s\r\ninitrd /initrd.lz";
    std::string name = ImageFileName(imagePath);
    std::vector<char> entry(sizeof format + name.size() + 16);
    int n = std::snprintf(entry.data(), entry.size(), format, PartitionNumber(imagePath.empty() ? 0 : imagePath[0]),
                          name.c_str());
    return std::string(entry.data(), n > 0 ? n : 0);
}

// Any directory entry of that exact path counts.
static bool EntryExists(const std::string& path)
{
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path.c_str(), &found));
    return search.Valid();
}

int CheckKernelFiles(const std::string& imagePath)
{
    if (imagePath.size() < 3)
        return 0;  // no image: never look beside the current folder
    std::string root = imagePath.substr(0, 3);
    return EntryExists(root + "vmlinuz") && EntryExists(root + "initrd.lz") ? 1 : 0;
}

std::string CopiedKernelEntry(const std::string& imageName, const std::string& parameters)
{
    const std::string folder = std::string("/") + kBackupFolderName + "/";
    return "title " + imageName + "\r\nfind --set-root --ignore-floppies --ignore-cd " + folder + kCopiedKernel +
           "\r\nkernel " + folder + kCopiedKernel + " " + parameters + "\r\ninitrd " + folder + kCopiedInitrd;
}

int WriteMenuEntry(const std::string& folder, const std::string& imagePath)
{
    return AppendMenuEntry(folder, MenuEntry(imagePath));
}

int AppendMenuEntry(const std::string& folder, const std::string& entry)
{
    FileHandle file(CreateFileA((folder + "\\menu.lst").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 0;
    DWORD written = 0;
    BOOL wrote = WriteFile(file.Get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
    return wrote && written == entry.size() ? 1 : 0;
}
