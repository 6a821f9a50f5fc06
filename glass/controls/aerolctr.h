// Glass for the window class "SysListView32". The list view draws itself into
// a buffer on white that is made fully opaque and gets a flat one-pixel border
// in the theme's edit border colour when it has a client edge. Its column
// header, a child window of class "SysHeader32", gets the header renderer when
// the list view is subclassed, whatever the class bits say, and is repainted
// at once after the list view scrolls, paints its frame or paints over it.
// While composition is off the list view paints itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassListView installs.
LRESULT CALLBACK AeroListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// EnumChildWindows callback (lParam: BOOL* result): hands a descendant whose
// class name, read into twelve characters, is "SysHeader32" to
// AeroSubclassHeader and stores that outcome in the result. Always goes on.
BOOL CALLBACK AeroHeaderChildEnumProc(HWND child, LPARAM result);

// Whether a paint of the list view over this update area (client
// coordinates) covers its header (the header's window rectangle in the same
// coordinates): the list view erases and prints over its children, and a
// header that was repainted earlier in the same redraw, when the list view
// painted its frame, is not painted again by the platform.
BOOL AeroListViewCoversHeader(const RECT& update, BOOL headerVisible, const RECT& header);

// Whether the header is repainted right after the list view's own procedure
// has handled the message: WM_NCPAINT, WM_HSCROLL and WM_VSCROLL.
BOOL AeroListViewRepaintsHeaderAfter(UINT message);
