// GDI+ for the life of one object. The glass drawing operations assume GDI+
// is running on the dialog's thread: make one before the first dialog opens
// and let it end after the last one has closed.
#pragma once
#include <windows.h>
#include <gdiplus.h>

class AeroGdiplusSession {
public:
    AeroGdiplusSession();
    ~AeroGdiplusSession();
    AeroGdiplusSession(const AeroGdiplusSession&) = delete;
    AeroGdiplusSession& operator=(const AeroGdiplusSession&) = delete;

    // FALSE when GDI+ could not start; the glass then draws no GDI+ parts.
    BOOL Started() const { return m_token != 0; }

private:
    ULONG_PTR m_token = 0;
};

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
