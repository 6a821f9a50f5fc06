#include "aerogdip.h"

#include "aeroglss.h"

FARPROC AeroGdipFind(const char* name)
{
    // Only a module already loaded: this never loads anything itself.
    HMODULE module = GetModuleHandleA("gdiplus.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

AeroGdiplusSession::AeroGdiplusSession() : m_module(AeroLoadSystemLibrary(L"gdiplus.dll"))
{
    if (!m_module)
        return;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (AeroGdipCall<decltype(&Gdiplus::GdiplusStartup)>("GdiplusStartup", &token, &input, nullptr) == Gdiplus::Ok)
        m_token = token;
}

AeroGdiplusSession::~AeroGdiplusSession()
{
    if (m_token) {
        auto shutdown = AeroGdipFunction<decltype(&Gdiplus::GdiplusShutdown)>("GdiplusShutdown");
        if (shutdown)
            shutdown(m_token);
    }
    if (m_module)
        FreeLibrary(m_module);
}

AeroGdipGraphics::AeroGdipGraphics(HDC dc)
{
    if (AeroGdip::GdipCreateFromHDC(dc, &m_graphics) != Gdiplus::Ok)
        m_graphics = nullptr;
}

AeroGdipGraphics::~AeroGdipGraphics()
{
    if (m_graphics)
        AeroGdip::GdipDeleteGraphics(m_graphics);
}
