// GDI+ for the life of one object. The glass drawing operations assume GDI+
// is running on the dialog's thread: make one before the first dialog opens
// and let it end after the last one has closed.
#pragma once
#include <windows.h>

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
