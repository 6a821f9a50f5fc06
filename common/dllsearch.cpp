#include "dllsearch.h"

#include <windows.h>

#include <string>

#include "procaddr.h"

bool RestrictDllSearch()
{
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    auto setDefault = LookupFunction<SetDefaultDirectories>("kernel32.dll", "SetDefaultDllDirectories");
#ifdef BOOTWICK_SECURITY_SEAM
    // Test builds only: acts as a system without the loader update would.
    if (GetEnvironmentVariableA("BOOTWICK_NO_DLL_DIRECTORIES", nullptr, 0) > 0)
        setDefault = nullptr;
#endif
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    // An empty name takes the current folder out of the search order.
    if (auto setDirectory = LookupFunction<SetDirectory>("kernel32.dll", "SetDllDirectoryA"))
        setDirectory("");
    return false;
}

// The program's own path, or empty when it cannot be read whole.
static std::string ProgramPath()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

std::string ProgramFolder()
{
    std::string program = ProgramPath();
    size_t slash = program.rfind('\\');
    if (slash == std::string::npos)
        return std::string();
    return program.substr(0, slash == 2 ? 3 : slash);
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
    std::string program = ProgramPath();
    if (program.empty() || program.size() >= MAX_PATH - 10)
        return true;  // a path too long to check is no path to trust
    // A folder of that name counts as the file does.
    auto exists = [&](const char* suffix) {
        return GetFileAttributesA((program + suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    DWORD version = GetVersion();
    return FolderRedirectsLoads(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)), exists(".local"),
                                exists(".manifest"));
}
