// What every renderer of the framework stands on, beside the records it
// reads: the gate before a renderer's messages, its end with its control, and
// the owners of one paint's handles (the paint, a window's device context, a
// theme, a paint buffer), each released by its owner.
#pragma once
#include <windows.h>

#include "aerosubc.h"

// One WM_PAINT: BeginPaint on construction, EndPaint (which validates the
// window, with or without a context) on destruction.
class AeroPaintScope {
public:
    explicit AeroPaintScope(HWND window) : m_window(window) { m_dc = BeginPaint(window, &m_ps); }
    ~AeroPaintScope() { EndPaint(m_window, &m_ps); }
    AeroPaintScope(const AeroPaintScope&) = delete;
    AeroPaintScope& operator=(const AeroPaintScope&) = delete;
    HDC Dc() const { return m_dc; }
    RECT Update() const { return m_ps.rcPaint; }

private:
    HWND m_window;
    PAINTSTRUCT m_ps = {};
    HDC m_dc = nullptr;
};

// A window's client-area device context.
class AeroWindowDc {
public:
    explicit AeroWindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~AeroWindowDc()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    AeroWindowDc(const AeroWindowDc&) = delete;
    AeroWindowDc& operator=(const AeroWindowDc&) = delete;
    HDC Dc() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// A theme handle for the length of one paint; none without a binding.
class AeroThemeData {
public:
    AeroThemeData(AeroGlassApi* api, HWND window, LPCWSTR classList);
    ~AeroThemeData();
    AeroThemeData(const AeroThemeData&) = delete;
    AeroThemeData& operator=(const AeroThemeData&) = delete;
    HTHEME Get() const { return m_theme; }

private:
    AeroGlassApi* m_api;
    HTHEME m_theme;
};

// One 32-bit top-down paint buffer over an area of a target, through a
// binding (none once the dialog has released it: then no buffer). The buffer
// is copied to the target when it ends, if there was one to draw on.
class AeroPaintBuffer {
public:
    // paintFlags: BPPF_* for the paint parameters; withParams FALSE passes none.
    // exclude: an area of the target the buffer leaves as it is.
    AeroPaintBuffer(AeroGlassApi* api, HDC target, const RECT& area, BOOL withParams, DWORD paintFlags,
                    const RECT* exclude = nullptr);
    ~AeroPaintBuffer();
    AeroPaintBuffer(const AeroPaintBuffer&) = delete;
    AeroPaintBuffer& operator=(const AeroPaintBuffer&) = delete;
    HDC Dc() const { return m_dc; }
    HPAINTBUFFER Get() const { return m_paint; }

private:
    AeroGlassApi* m_api;
    HPAINTBUFFER m_paint = nullptr;
    HDC m_dc = nullptr;
};

// The record of a renderer's window when the renderer acts on the message
// (always, when `always` is set). Otherwise none, and *result holds what the
// message gave: the default procedure's answer once the record is gone (freed
// at WM_NCDESTROY under another procedure: nothing follows), else the answer
// of the procedure below.
AeroSubclassRecord* AeroRendererTakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                                      BOOL always = FALSE);

// The renderer's end with its control at WM_DESTROY or WM_NCDESTROY, the one
// teardown rule of every procedure of the framework: detach while the
// procedure is the window's own; under another procedure the record stays for
// the messages still to come, except at WM_NCDESTROY, after which none come;
// then pass the message on to the procedure that was below.
LRESULT AeroEndRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                        AeroSubclassRecord* record);
