// What the control renderers share beyond the framework's owners and gate
// (glass/aerorndr.h): one selected font and one caption, each released by its
// owner; the options of glass text; the opaque repaint of a control from its
// own drawing; the procedure of a renderer that only paints.
#pragma once
#include <windows.h>

#include "glass/aerorndr.h"

// The flags a control prints itself with into a paint buffer (0xF).
#define AERO_PRINT_ALL (PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND)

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
                             void (*paint)(HWND, AeroSubclassRecord*), void (*after)(HWND, UINT) = nullptr);

