#include "aeroavi.h"

#include "aeroglss.h"

static const char kLibrary[] = "avifil32.dll";

FARPROC AeroAviFind(const char* name)
{
    // Only a module already loaded: this never loads anything itself.
    HMODULE module = GetModuleHandleA(kLibrary);
    return module ? GetProcAddress(module, name) : nullptr;
}

BOOL AeroAviStart()
{
    HMODULE module = AeroLoadSystemLibrary(L"avifil32.dll");
    auto init = AeroAviFunction<decltype(&AVIFileInit)>("AVIFileInit");
    if (!module || !init) {
        if (module)
            FreeLibrary(module);
        return FALSE;
    }
    init();
    return TRUE;
}

void AeroAviEnd()
{
    if (auto exit = AeroAviFunction<decltype(&AVIFileExit)>("AVIFileExit"))
        exit();
    // The reference AeroAviStart took.
    if (HMODULE module = GetModuleHandleA(kLibrary))
        FreeLibrary(module);
}
