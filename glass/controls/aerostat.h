// Glass for the window class "Static": text labels drawn as composited text
// with a glow on a buffer whose pixels start transparent, icons and bitmaps
// drawn through GDI+ with their own transparency, and the filled and framed
// rectangles in opaque colours. While composition is off the static paints
// itself.
//
// The decisions of a paint (kind, colour, text flags, outline) are functions
// of plain values below; the painting only follows them.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassStatic installs.
LRESULT CALLBACK AeroStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

enum AeroStaticKind {
    ASK_TEXT,    // the window text: every type not listed below
    ASK_ICON,    // SS_ICON
    ASK_BITMAP,  // SS_BITMAP
    ASK_FILL,    // SS_BLACKRECT, SS_GRAYRECT, SS_WHITERECT
    ASK_FRAME,   // SS_BLACKFRAME, SS_GRAYFRAME, SS_WHITEFRAME
};

// The kind from the static type (style & SS_TYPEMASK).
AeroStaticKind AeroStaticKindOf(DWORD style);

// The opaque ARGB colour of a filled or framed rectangle; 0 for other kinds.
DWORD AeroStaticColorOf(DWORD style);

// The DrawText flags of a text static. A centre-image label loses its word
// wrap and gains DT_VCENTER; DT_SINGLELINE is never set.
UINT AeroStaticTextFlags(DWORD style, DWORD exStyle);

// Whether a text static with text gets the black outline (WS_BORDER, SS_SUNKEN).
BOOL AeroStaticOutlined(DWORD style);
