#include "aerogdip.h"

AeroGdiplusSession::AeroGdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok)
        m_token = token;
}

AeroGdiplusSession::~AeroGdiplusSession()
{
    if (m_token)
        Gdiplus::GdiplusShutdown(m_token);
}

AeroGdipGraphics::AeroGdipGraphics(HDC dc)
{
    if (Gdiplus::DllExports::GdipCreateFromHDC(dc, &m_graphics) != Gdiplus::Ok)
        m_graphics = nullptr;
}

AeroGdipGraphics::~AeroGdipGraphics()
{
    if (m_graphics)
        Gdiplus::DllExports::GdipDeleteGraphics(m_graphics);
}
