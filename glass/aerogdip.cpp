#include "aerogdip.h"

#include <gdiplus.h>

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
