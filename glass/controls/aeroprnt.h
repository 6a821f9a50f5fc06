// What the control renderers share: the handles of one paint, one theme, one
// paint buffer, one device context, one selected font and one caption, each
// released by its owner; the options of glass text; the opaque repaint of a
// control from its own drawing; and the end of a renderer with its control.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The flags a control prints itself with into a paint buffer (0xF).
#define AERO_PRINT_ALL (PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND)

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

// The control's font in a context for the life of the object; the context's
// own font when the control has none.
class AeroControlFont {
public:
    AeroControlFont(HWND window, HDC dc);
    ~AeroControlFont();
    AeroControlFont(const AeroControlFont&) = delete;
    AeroControlFont& operator=(const AeroControlFont&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old = nullptr;
};

// The window text in wide characters, zero-filled with room to spare: an
// ellipsis flag writes the shortened text back into it.
class AeroCaption {
public:
    explicit AeroCaption(HWND window);
    ~AeroCaption();
    AeroCaption(const AeroCaption&) = delete;
    AeroCaption& operator=(const AeroCaption&) = delete;
    bool Empty() const { return !m_text || !m_text[0]; }
    WCHAR* Text() const { return m_text; }

private:
    WCHAR* m_text = nullptr;
};

// Composited text with the theme's glow, 12 pixels when the theme says nothing.
DTTOPTS AeroGlassTextOptions(AeroGlassApi* theme);

// The control's window rectangle in its own client coordinates: the client
// area plus whatever border lies around it.
RECT AeroWindowRectInClient(HWND control);

// Invalidates the whole window with erasing and repaints it before returning.
void AeroRepaintNow(HWND window);

// A WM_PAINT answered with the control's own drawing of the update area,
// opaque (framed: see AeroPaintPrintClient).
void AeroPaintUpdatePrinted(HWND window, BOOL framed);

// The control's whole client area drawn by its own procedure into a buffer
// that starts black, then made fully opaque and copied to the target. The
// control first erases its background into the buffer, as at an ordinary
// paint: a control that leaves PRF_ERASEBKGND to its WM_ERASEBKGND would
// otherwise print its text on black.
void AeroPrintClientOpaque(HWND control, AeroGlassApi* theme, HDC target);

// The record of a renderer's window when the renderer acts on the message
// (always, when `always` is set). Otherwise none, and *result holds what the
// message gave: the default procedure's answer once the record is gone (freed
// at WM_NCDESTROY under another procedure: nothing follows), else the answer
// of the procedure below.
AeroSubclassRecord* AeroRendererTakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                                      BOOL always = FALSE);

// Subclasses a control, then hands its children to `children` with a pointer
// to the result, which the callback may overwrite. The children's records
// are copies of the control's, so the control goes first; its failure ends it.
BOOL AeroSubclassWithChildren(HWND control, WNDPROC procedure, DWORD flags, WNDENUMPROC children);

// An edit field asked its parent for its colours while drawing itself: it is
// repainted opaque once that drawing is over.
void AeroRequestEditRedraw(HWND edit, UINT redrawMessage);

// A renderer that only paints: ends with its control at WM_DESTROY and
// WM_NCDESTROY (see AeroEndRenderer), paints at WM_PAINT and passes every other
// message it acts on to the procedure below, then, when given, calls `after`
// with the window and the message that was passed on.
LRESULT AeroPaintingRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                             void (*paint)(HWND, AeroSubclassRecord*), BOOL onlyIfStillRecorded,
                             void (*after)(HWND, UINT) = nullptr);

// The renderer's end with its control at WM_DESTROY or WM_NCDESTROY: detaches
// and passes the message on to the procedure that was below the renderer.
// Under another procedure the record cannot be detached; at WM_NCDESTROY it
// is freed all the same, as nothing reaches it after that message. With
// onlyIfStillRecorded FALSE (the button, static, edit and combo box renderers)
// it is freed without first asking whether the window still names it.
LRESULT AeroEndRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                        AeroSubclassRecord* record, BOOL onlyIfStillRecorded = TRUE);
