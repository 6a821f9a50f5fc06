// The AVI file library bound at run time. avifil32.dll is no load-time
// import: it is not one of the libraries the loader always takes from the
// system folder, so a file of that name beside the program would be loaded
// in its place. AeroAviStart loads it from the system folder; every call
// below looks its function up in that module and answers a failure when the
// library is not there, so no clip opens and the control draws itself.
#pragma once
#include <windows.h>
#include <vfw.h>

// Loads the library from the system folder and starts it: TRUE when it
// runs. Each successful start is ended by one AeroAviEnd.
BOOL AeroAviStart();
void AeroAviEnd();

// The exported function `name` of the AVI file library this process has loaded, or null.
FARPROC AeroAviFind(const char* name);

template <class Fn>
Fn AeroAviFunction(const char* name)
{
    // FARPROC has no parameters: go through the generic function pointer type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(AeroAviFind(name)));
}

// The functions the Animation renderer uses, under their own names, each
// typed from the platform's declaration.
namespace AeroAvi {
#define AERO_AVI_FUNCTION(name, failure)                             \
    template <class... Args>                                         \
    auto name(Args... args) -> decltype(::name(args...))             \
    {                                                                \
        auto fn = AeroAviFunction<decltype(&::name)>(#name);         \
        return fn ? fn(args...) : failure;                           \
    }
AERO_AVI_FUNCTION(AVIStreamOpenFromFileA, AVIERR_ERROR)
AERO_AVI_FUNCTION(AVIStreamRelease, 0)
AERO_AVI_FUNCTION(AVIStreamInfoA, AVIERR_ERROR)
AERO_AVI_FUNCTION(AVIStreamStart, 0)
AERO_AVI_FUNCTION(AVIStreamLength, 0)
AERO_AVI_FUNCTION(AVIStreamSampleToTime, 0)
AERO_AVI_FUNCTION(AVIStreamGetFrameOpen, nullptr)
AERO_AVI_FUNCTION(AVIStreamGetFrame, nullptr)
AERO_AVI_FUNCTION(AVIStreamGetFrameClose, AVIERR_ERROR)
#undef AERO_AVI_FUNCTION
}  // namespace AeroAvi
