// Functions that only newer systems have are looked up at run time, so that
// the program still starts where they are missing.
#pragma once
#include <windows.h>

// The function `name` of an already loaded module, or null.
template <class Fn>
Fn LookupFunction(const char* module, const char* name)
{
    FARPROC proc = GetProcAddress(GetModuleHandleA(module), name);
    // FARPROC has no parameters: go through the generic function pointer type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}
