// Glass for the window class "ListBox". The list box draws itself into a
// buffer on white that is made fully opaque; one with a client edge gets a
// flat one-pixel border in the theme's edit border colour after each paint;
// and after scrolling or painting its frame the whole list box is repainted
// at once, so no strip of it is left transparent. While composition is off it
// paints itself. The list that drops down from a combo box is a window of its
// own and is not subclassed.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassListBox installs.
LRESULT CALLBACK AeroListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the list box is repainted whole right after its own procedure has
// handled the message: WM_NCPAINT and WM_VSCROLL.
BOOL AeroListBoxRepaintsAfter(UINT message);
