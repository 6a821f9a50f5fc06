// The static thread library that the runtime links in imports three kernel32
// functions that Windows 2000 lacks (GetTickCount64 only came with Vista), and
// the loader refuses to start a program whose imports it cannot resolve. This
// file fills their import slots itself, so the linker takes no import for
// them, and binds the platform's functions at run time where they exist.
#include <windows.h>

namespace {

template <class Fn>
Fn Kernel32(const char* name)
{
    FARPROC proc = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
    // FARPROC has no parameters: go through the generic function pointer type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

ULONGLONG WINAPI TickCount64()
{
    auto platform = Kernel32<ULONGLONG(WINAPI*)()>("GetTickCount64");
    // Before Vista: the 32-bit count. It wraps after 49.7 days of uptime;
    // the thread library only measures short waits with it.
    return platform ? platform() : GetTickCount();
}

PVOID WINAPI AddHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler)
{
    auto platform = Kernel32<decltype(&AddVectoredExceptionHandler)>("AddVectoredExceptionHandler");
    // Windows 2000: no handler. The thread library only names threads for a debugger with it.
    return platform ? platform(first, handler) : nullptr;
}

ULONG WINAPI RemoveHandler(PVOID handle)
{
    auto platform = Kernel32<decltype(&RemoveVectoredExceptionHandler)>("RemoveVectoredExceptionHandler");
    return platform && handle ? platform(handle) : 0;
}

}  // namespace

#ifdef _WIN64
#define IMPORT_SLOT(name, stack) "__imp_" #name
#else
#define IMPORT_SLOT(name, stack) "__imp__" #name "@" #stack
#endif

extern "C" {
void* importGetTickCount64 __asm__(IMPORT_SLOT(GetTickCount64, 0)) = reinterpret_cast<void*>(&TickCount64);
void* importAddVectoredExceptionHandler __asm__(IMPORT_SLOT(AddVectoredExceptionHandler, 8)) =
    reinterpret_cast<void*>(&AddHandler);
void* importRemoveVectoredExceptionHandler __asm__(IMPORT_SLOT(RemoveVectoredExceptionHandler, 4)) =
    reinterpret_cast<void*>(&RemoveHandler);
}
