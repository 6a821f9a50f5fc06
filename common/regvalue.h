// One value of HKEY_LOCAL_MACHINE read as Windows keeps it (its SYSTEM
// branch is not redirected for 32-bit programs).
#pragma once
#include <windows.h>

#include "handle.h"

// Reads the value `name` of `key` into `data` (at most `size` bytes; then
// the bytes read); false when the key or value is missing, larger, or of
// another type than `type`.
inline bool ReadMachineValue(const char* key, const char* name, DWORD type, void* data, DWORD& size)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegKeyHandle owned(opened);
    DWORD found = 0;
    return RegQueryValueExA(owned.Get(), name, nullptr, &found, static_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
           found == type;
}
