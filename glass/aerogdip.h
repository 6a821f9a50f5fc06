// GDI+ bound at run time. gdiplus.dll is no load-time import: Windows 2000
// ships without it, and the program must start there. The session loads it
// from the system folder; every call below looks its function up in that
// module and answers GdiplusNotInitialized when GDI+ is not there, so the
// drawing that needs it is skipped and the rest is drawn the ordinary way.
#pragma once
#include <windows.h>
#include <gdiplus.h>

// GDI+ for the life of one object. The glass drawing operations assume GDI+
// is running on the dialog's thread: make one before the first dialog opens
// and let it end after the last one has closed.
class AeroGdiplusSession {
public:
    AeroGdiplusSession();
    ~AeroGdiplusSession();
    AeroGdiplusSession(const AeroGdiplusSession&) = delete;
    AeroGdiplusSession& operator=(const AeroGdiplusSession&) = delete;

    // FALSE when GDI+ is missing or could not start; the glass then draws no GDI+ parts.
    BOOL Started() const { return m_token != 0; }

private:
    HMODULE m_module = nullptr;
    ULONG_PTR m_token = 0;
};

// The exported function `name` of the GDI+ this process has loaded, or null.
FARPROC AeroGdipFind(const char* name);

template <class Fn>
Fn AeroGdipFunction(const char* name)
{
    // FARPROC has no parameters: go through the generic function pointer type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(AeroGdipFind(name)));
}

// Calls a GDI+ flat function through its run-time binding.
template <class Fn, class... Args>
Gdiplus::GpStatus AeroGdipCall(const char* name, Args... args)
{
    Fn fn = AeroGdipFunction<Fn>(name);
    return fn ? fn(args...) : Gdiplus::GdiplusNotInitialized;
}

// The flat functions the framework uses, under their own names, each typed
// from the platform's declaration.
namespace AeroGdip {
#define AERO_GDIP_FUNCTION(name)                                                            \
    template <class... Args>                                                                \
    Gdiplus::GpStatus name(Args... args)                                                    \
    {                                                                                       \
        return AeroGdipCall<decltype(&Gdiplus::DllExports::name)>(#name, args...);          \
    }
AERO_GDIP_FUNCTION(GdipCreateFromHDC)
AERO_GDIP_FUNCTION(GdipDeleteGraphics)
AERO_GDIP_FUNCTION(GdipCreatePen1)
AERO_GDIP_FUNCTION(GdipSetPenDashStyle)
AERO_GDIP_FUNCTION(GdipDeletePen)
AERO_GDIP_FUNCTION(GdipCreateSolidFill)
AERO_GDIP_FUNCTION(GdipDeleteBrush)
AERO_GDIP_FUNCTION(GdipDrawRectangleI)
AERO_GDIP_FUNCTION(GdipDrawLineI)
AERO_GDIP_FUNCTION(GdipFillRectangleI)
AERO_GDIP_FUNCTION(GdipCreateBitmapFromHICON)
AERO_GDIP_FUNCTION(GdipCreateBitmapFromHBITMAP)
AERO_GDIP_FUNCTION(GdipDisposeImage)
AERO_GDIP_FUNCTION(GdipCreateCachedBitmap)
AERO_GDIP_FUNCTION(GdipDeleteCachedBitmap)
AERO_GDIP_FUNCTION(GdipDrawCachedBitmap)
#undef AERO_GDIP_FUNCTION
}  // namespace AeroGdip

// A GDI+ drawing surface on a device context for one drawing call; none when
// GDI+ could not make one.
class AeroGdipGraphics {
public:
    explicit AeroGdipGraphics(HDC dc);
    ~AeroGdipGraphics();
    AeroGdipGraphics(const AeroGdipGraphics&) = delete;
    AeroGdipGraphics& operator=(const AeroGdipGraphics&) = delete;
    Gdiplus::GpGraphics* Get() const { return m_graphics; }

private:
    Gdiplus::GpGraphics* m_graphics = nullptr;
};
