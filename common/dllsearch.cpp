#include "dllsearch.h"

#include <windows.h>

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
