#include "dllsearch.h"

#include <windows.h>

#include <string>

#include "procaddr.h"

void RestrictDllSearch()
{
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    auto setDefault = LookupFunction<SetDefaultDirectories>("kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // An empty name takes the current folder out of the search order.
    if (auto setDirectory = LookupFunction<SetDirectory>("kernel32.dll", "SetDllDirectoryA"))
        setDirectory("");
}

void LoadCommonControls()
{
    if (!LoadLibraryA("comctl32.dll"))
        return;
    if (auto init = LookupFunction<void(WINAPI*)()>("comctl32.dll", "InitCommonControls"))
        init();
}

bool FolderRedirectsLoads(DWORD major, DWORD minor, bool localFile, bool manifestFile)
{
    return (localFile && major == 5 && minor == 0) || manifestFile;
}

bool ProgramFolderRedirectsLoads()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 10)
        return true;  // a path too long to check is no path to trust
    std::string program(path, length);
    // A folder of that name counts as the file does.
    auto exists = [&](const char* suffix) {
        return GetFileAttributesA((program + suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    DWORD version = GetVersion();
    return FolderRedirectsLoads(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)), exists(".local"),
                                exists(".manifest"));
}
