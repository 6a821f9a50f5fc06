// The platform's loader. It is a library member of its own: a program that
// defines AeroProcessLoader itself (a test serving stand-in libraries) never
// pulls this file into its link.
#include "aeroglss.h"

namespace {

class PlatformLoader final : public AeroLoader {
public:
    HMODULE Load(LPCWSTR fileName) override { return AeroLoadSystemLibrary(fileName); }
    FARPROC Lookup(HMODULE module, LPCSTR name) override { return GetProcAddress(module, name); }
    void Release(HMODULE module) override { FreeLibrary(module); }
    DWORD GetError() override { return GetLastError(); }
    void SetError(DWORD error) override { SetLastError(error); }
};

}  // namespace

AeroLoader& AeroProcessLoader()
{
    // Holds no state: every call goes straight to the platform.
    static PlatformLoader loader;
    return loader;
}
