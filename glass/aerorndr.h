// What every renderer of the framework stands on, beside the records it
// reads: the gate before a renderer's messages, its end with its control, the
// owners of one paint's handles (the paint, a window's device context, a
// theme, a paint buffer, a selected font, a caption), each released by its
// owner, and the steps the renderers share.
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
    const RECT& Area() const { return m_area; }
    // Alpha 255 over the whole buffer.
    void MakeOpaque() const;

private:
    AeroGlassApi* m_api;
    RECT m_area;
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

// --- the renderer's procedure ------------------------------------------------------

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

// A renderer that only paints: ends with its control at WM_DESTROY and
// WM_NCDESTROY (see AeroEndRenderer), paints at WM_PAINT and passes every other
// message it acts on to the procedure below, then, when given, calls `after`
// with the window and the message that was passed on.
LRESULT AeroPaintingRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                             void (*paint)(HWND, AeroSubclassRecord*), void (*after)(HWND, UINT) = nullptr);

// Subclasses a control, then hands its children to `children` with a pointer
// to the result, which the callback may overwrite. The children's records
// are copies of the control's, so the control goes first; its failure ends it.
BOOL AeroSubclassWithChildren(HWND control, WNDPROC procedure, DWORD flags, WNDENUMPROC children);

// --- printing a control --------------------------------------------------------------

// The flags a control prints itself with into a paint buffer (0xF).
#define AERO_PRINT_ALL (PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND)

// Steps around the control's printing (AeroPrintControl).
#define AERO_PRINT_ERASE 0x1   // the control erases its background into the buffer first
#define AERO_PRINT_FRAMED 0x2  // a one-pixel black line along the buffer's edge
#define AERO_PRINT_OPAQUE 0x4  // the whole buffer made opaque at the end

// The control drawn by its own procedure into a paint buffer (in the
// control's client coordinates): the buffer is first filled with the
// background from the client origin over the size of the whole window, then
// the steps asked for run around WM_PRINTCLIENT with the given flags. A
// control that leaves PRF_ERASEBKGND to its WM_ERASEBKGND needs
// AERO_PRINT_ERASE, or its text lands on the fill. Nothing without a buffer.
void AeroPrintControl(HWND control, const AeroPaintBuffer& buffer, HBRUSH background, UINT printFlags,
                      DWORD steps);

// A WM_PAINT answered with the control's own drawing of the update area,
// opaque (framed: see AeroPaintPrintClient).
void AeroPaintUpdatePrinted(HWND window, BOOL framed);

// --- small steps ----------------------------------------------------------------------

// Composited text with the theme's glow, 12 pixels when the theme says nothing.
DTTOPTS AeroGlassTextOptions(AeroGlassApi* theme);

// The control's window rectangle in its own client coordinates: the client
// area plus whatever border lies around it.
RECT AeroWindowRectInClient(HWND control);

// Invalidates the whole window with erasing and repaints it before returning.
void AeroRepaintNow(HWND window);

// Marks a control's deferred repaint as due (when it has a record) and posts
// it the redraw message: the repaint runs once the control's current drawing
// is over.
void AeroRequestRedraw(HWND control, UINT redrawMessage);
